@echo off
rem CHK-KEP.BAT: in the current folder, runs the kep-check.exe beside this
rem file with --write-dirlist, which writes DIRLIST anew from the folder's
rem bitmap files and then checks kep-enu.txt against it; the exit status is
rem kep-check's.
setlocal

set args=
if "%~1"=="" goto run
if /i "%~1"=="/?" if "%~2"=="" goto help
if /i "%~1"=="-h" if "%~2"=="" goto help
if /i "%~1"=="--help" if "%~2"=="" goto help
if /i "%~1"=="--version" if "%~2"=="" goto version
if /i "%~1"=="--diagnostics" if "%~2"=="" set args=--diagnostics
if defined args goto run
>&2 echo chk-kep: unexpected argument '%~1'; usage: CHK-KEP [--diagnostics] ^| /? ^| --version
exit /b 2

:help
echo Usage: CHK-KEP [--diagnostics] ^| /? ^| --version
echo.
echo In the current folder, runs kep-check.exe --write-dirlist: DIRLIST is
echo written anew from the names of the bitmap files present (*.bmp, one name
echo a line), then kep-check.exe checks kep-enu.txt against it, writes
echo KEP-ENU.LST and deletes DIRLIST. --diagnostics is passed on to
echo kep-check.exe (findings as FILE:LINE:COLUMN). The exit status is
echo kep-check's; 1 when there is no kep-enu.txt.
exit /b 0

:version
"%~dp0kep-check.exe" --version
exit /b %ERRORLEVEL%

:run
rem Nothing to check: say so, and where, before anything is written.
if exist kep-enu.txt goto checked
>&2 echo chk-kep: no kep-enu.txt in %CD%; nothing to check
exit /b 1

:checked
"%~dp0kep-check.exe" --write-dirlist %args%
exit /b %ERRORLEVEL%
