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
echo.
echo The update failed, for the reason above; db.db3 is as it was.
echo To update from files instead, download these files in a web browser
echo into one folder. Take the .txt files too: the .csv files alone are refused.
echo.
@ORVELANTH_REGISTRY_FILES_ECHO@
echo.
echo Then drop that folder onto this file, or run in a command prompt here:
echo     orvelanth-db update --from C:\path\to\that\folder

:end
echo.
popd
if defined wait pause
rem The exit code tells a scheduled task's "Last Run Result" how it went.
exit /b %status%
