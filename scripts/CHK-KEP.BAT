@echo off
rem CHK-KEP.BAT: in the current folder (or -C DIR), runs the kep-check.exe
rem beside this file with --write-dirlist, which writes DIRLIST anew from
rem the folder's bitmap files and then checks kep-enu.txt against it; the
rem exit status is kep-check's.
setlocal

set usage=usage: CHK-KEP [-C DIR] [--diagnostics] ^^^| /? ^^^| --version
if /i "%~1"=="/?" if "%~2"=="" goto help
if /i "%~1"=="-h" if "%~2"=="" goto help
if /i "%~1"=="--help" if "%~2"=="" goto help
if /i "%~1"=="--version" if "%~2"=="" goto version

rem The arguments are judged before anything is written.
set folder=.
set args=
set in=
:next
if "%~1"=="" goto run
if /i "%~1"=="--diagnostics" (
  set args=%args% --diagnostics
  shift
  goto next
)
if /i "%~1"=="-C" (
  if "%~2"=="" (
    >&2 echo chk-kep: option '-C' needs a folder; %usage%
    exit /b 2
  )
  set folder=%~2
  set in=-C "%~2"
  shift
  shift
  goto next
)
>&2 echo chk-kep: unexpected argument '%~1'; %usage%
exit /b 2

:help
echo Usage: CHK-KEP [-C DIR] [--diagnostics] ^| /? ^| --version
echo.
echo In the current folder (or DIR), runs kep-check.exe --write-dirlist:
echo DIRLIST is written anew from the names of the bitmap files present
echo (*.bmp, one name a line), then kep-check.exe checks kep-enu.txt against
echo it, writes KEP-ENU.LST and deletes DIRLIST. --diagnostics is passed on
echo to kep-check.exe (findings as FILE:LINE:COLUMN), and so is -C DIR. The
echo exit status is kep-check's; 1 when there is no kep-enu.txt.
exit /b 0

:version
"%~dp0kep-check.exe" --version
exit /b %ERRORLEVEL%

:run
rem Nothing to check: say so, and where, before anything is written.
if exist "%folder%\kep-enu.txt" goto checked
set where=%folder%
if exist "%folder%\" for %%d in ("%folder%") do set where=%%~fd
>&2 echo chk-kep: no kep-enu.txt in %where%; nothing to check
exit /b 1

:checked
"%~dp0kep-check.exe" %in% --write-dirlist%args%
exit /b %ERRORLEVEL%
