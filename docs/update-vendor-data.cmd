@echo off
rem The release package's double-clickable update of the db.db3 beside it.
rem A folder of downloaded registry files dropped onto it is updated from;
rem other arguments go to orvelanth-db update. A first argument --no-wait
rem ends it without the key wait, as a scheduled task needs. Every message
rem fits a console of 80 columns.
setlocal
set "wait=yes"
set "status=0"
set "arguments=%*"
if /i "%~1"=="--no-wait" (
    set "wait="
    set "arguments=%arguments:~10%"
    shift /1
)
rem pushd, not cd: it also gives a network folder a drive letter.
pushd "%~dp0"
if not exist orvelanth-db.exe (
    echo orvelanth-db.exe is not in this folder: keep this file beside it.
    set "status=1"
    goto end
)
echo Updating db.db3 in this folder:
echo   %CD%
if "%~1"=="" goto fetch
if exist "%~1\" goto folder
echo.
orvelanth-db.exe update %arguments%
goto result

:fetch
echo from the IEEE Registration Authority.
echo.
orvelanth-db.exe update
goto result

:folder
echo from the files in this folder:
echo   %~1
echo.
orvelanth-db.exe update --from "%~1"

:result
if errorlevel 1 goto failed
echo.
echo Done. Orvelanth Viewer shows the new data at its next search.
goto end

:failed
set "status=1"
rem The tool says what to do: where the download failed, which files to get
rem in a browser; where the download worked, nothing about browsers.
echo.
echo The update failed, for the reason above; db.db3 is as it was.
echo A folder of downloaded registry files can be dropped onto this file.

:end
echo.
popd
if defined wait pause
rem The exit code tells a scheduled task's "Last Run Result" how it went.
exit /b %status%
