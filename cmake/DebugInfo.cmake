# The Windows binaries that ship are stripped where they are linked, so that the zip holds the
# very files the tests run, without their debug information. That goes into NAME.debug beside
# the binary, which a debugger finds through the .gnu_debuglink left in it.
function(orvelanth_split_debug_info target)
    set(_binary $<TARGET_FILE:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${_binary} ${_binary}.debug
        COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${_binary}.debug ${_binary}
        VERBATIM)
endfunction()
