@echo off
rem CHK-KEP.BAT: writes DIRLIST in the current folder from the names of the
rem bitmap files there (*.bmp, one name a line), then runs the kep-check.exe
rem beside this file and passes on its exit status.
setlocal

if "%~1"=="" goto run
if /i "%~1"=="--diagnostics" if "%~2"=="" goto run
if /i "%~1"=="/?" goto help
if /i "%~1"=="-h" goto help
if /i "%~1"=="--help" goto help
>&2 echo chk-kep: unexpected argument '%~1'; usage: CHK-KEP [--diagnostics ^| /?]
exit /b 2

:help
echo Usage: CHK-KEP [--diagnostics]
echo.
echo In the current folder, writes DIRLIST from the names of the bitmap files
echo present (*.bmp, one name a line), then runs kep-check.exe, which checks
echo kep-enu.txt against it, writes KEP-ENU.LST and deletes DIRLIST.
echo --diagnostics is passed on to kep-check.exe (findings as FILE:LINE:COLUMN).
echo The exit status is kep-check's; 1 when there is no kep-enu.txt.
exit /b 0

:run
rem Nothing to check: say so before anything is written.
if exist kep-enu.txt goto checked
>&2 echo chk-kep: no kep-enu.txt in this folder; nothing to check
exit /b 1

:checked
rem Only names whose extension really is .bmp: *.bmp also matches a name
rem like x.bmpx through its short name.
type nul > DIRLIST
if not exist DIRLIST goto cannot
for %%f in (*.bmp) do if /i "%%~xf"==".bmp" echo %%f>> DIRLIST
for %%d in (DIRLIST) do if %%~zd GTR 0 goto listed
rem No bitmaps at all: one empty line, so that the check runs and reports
rem every screen missing (an empty DIRLIST would stop it).
echo.> DIRLIST
>&2 echo chk-kep: no .bmp files in this folder; every screen will be reported missing

:listed
"%~dp0kep-check.exe" %1
exit /b %ERRORLEVEL%

:cannot
>&2 echo chk-kep: cannot write DIRLIST
exit /b 2
