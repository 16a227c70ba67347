# Warnings for every target of the project, in one place.
function(orvelanth_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wformat=2)
    if(ORVELANTH_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
