@echo off
rem CHK-KEP.BAT: in the current folder (or -C DIR), runs the kep-check.exe
rem beside this file with --write-dirlist, which writes DIRLIST anew from
rem the folder's bitmap files and then checks kep-enu.txt against it; the
rem exit status is kep-check's.
rem
rem A folder's name may hold blanks, ( ) & ^ % and !: it is only ever set
rem and passed on inside double quotes, never inside a ( ) block, shown
rem through a FOR variable (expanded after the line is read), and delayed
rem expansion stays off.
setlocal DisableDelayedExpansion

set "usage=usage: CHK-KEP [-C DIR] [--quiet ^| --diagnostics ^| --format=FORMAT] ^| /? ^| --version"
if /i "%~1"=="/?" if "%~2"=="" goto help
if /i "%~1"=="-h" if "%~2"=="" goto help
if /i "%~1"=="--help" if "%~2"=="" goto help
if /i "%~1"=="--version" if "%~2"=="" goto version

rem The arguments are judged before anything is written. A folder given
rem again is taken in the one before it, unless it is absolute.
set "folder="
set "args="
set "linter="
:next
if "%~1"=="" goto run
if /i "%~1"=="--diagnostics" goto diagnostics
if /i "%~1"=="--quiet" goto quiet
if /i "%~1"=="--format" goto format
if /i "%~1"=="--column-unit" goto unit
if /i "%~1"=="-C" goto folder
if /i "%~1"=="--directory" goto folder
for /f "delims=" %%a in ("%~1") do >&2 echo chk-kep: unexpected argument '%%~a'; %usage%
exit /b 2

:diagnostics
set "args=%args% --diagnostics"
set "linter=yes"
shift
goto next
:quiet
set "args=%args% --quiet"
shift
goto next

rem cmd splits --format=sarif at the '=' as it splits --format sarif: the
rem value is the next argument either way. Only the words kep-check.exe
rem knows are passed on, as words of this file's own.
:format
set "value="
for %%v in (gcc github json sarif) do if /i "%~2"=="%%v" set "value=%%v"
if not defined value goto badvalue
set "args=%args% --format=%value%"
set "linter=yes"
shift
shift
goto next
:unit
set "value="
for %%v in (byte char) do if /i "%~2"=="%%v" set "value=%%v"
if not defined value goto badvalue
set "args=%args% --column-unit=%value%"
shift
shift
goto next
:badvalue
>&2 echo chk-kep: option '%~1' takes gcc, github, json or sarif (--format), byte or char (--column-unit); %usage%
exit /b 2

:folder
if "%~2"=="" goto nofolder
set "given=%~2"
shift
shift
if not defined folder goto replace
if "%given:~1,1%"==":" goto replace
if "%given:~0,1%"=="\" goto replace
if not "%folder:~-1%"=="\" set "folder=%folder%\"
set "folder=%folder%%given%"
goto next
:replace
set "folder=%given%"
goto next

:nofolder
>&2 echo chk-kep: option '%~1' needs a folder; %usage%
exit /b 2

:help
echo Usage: CHK-KEP [-C DIR] [--quiet ^| --diagnostics ^| --format=FORMAT]
echo        CHK-KEP /? ^| --version
echo.
echo In the current folder (or DIR), runs kep-check.exe --write-dirlist:
echo DIRLIST is written anew from the names of the bitmap files present
echo (*.bmp, one name a line), then kep-check.exe checks kep-enu.txt against
echo it, writes KEP-ENU.LST and deletes DIRLIST. --diagnostics is passed on
echo to kep-check.exe (findings as FILE:LINE:COLUMN), and so are --quiet,
echo --format=FORMAT (gcc, github, json, sarif), --column-unit=UNIT (byte,
echo char) and -C DIR (--directory DIR; several combine: -C a -C b is a\b).
echo The exit status is kep-check's; without a kep-enu.txt 1 (2 with
echo --diagnostics or --format).
exit /b 0

:version
"%~dp0kep-check.exe" --version
exit /b %ERRORLEVEL%

:run
rem Nothing to check: say so, and where, before anything is written.
set "where=."
if defined folder set "where=%folder%"
if exist "%where%\kep-enu.txt" goto checked
for %%d in ("%where%") do set "where=%%~fd"
for /f "delims=" %%w in ("%where%") do >&2 echo chk-kep: no kep-enu.txt in %%~w; nothing to check
rem A linter's run that checks nothing has failed.
if defined linter exit /b 2
exit /b 1

:checked
if not defined folder goto here
rem A trailing backslash before the closing quote would escape it: doubled,
rem it is one backslash of the folder's.
set "pass=%folder%"
if "%pass:~-1%"=="\" set "pass=%pass%\"
"%~dp0kep-check.exe" -C "%pass%" --write-dirlist%args%
exit /b %ERRORLEVEL%
:here
"%~dp0kep-check.exe" --write-dirlist%args%
exit /b %ERRORLEVEL%
