; The Windows installer, built by scripts/package-windows with makensis, which defines:
;   VERSION  the program's version as CMake's project declares it (four numbers)
;   STAGE    the folder with tumbo.exe and README.txt as they are shipped
;   ICON     the program's icon file
;   OUTFILE  the installer to write
;   SIGN     optional: the command that signs a program in place (scripts/sign-windows), run on
;            the uninstaller as it is written; the packaging script signs the installer itself
;
; It installs for the user who runs it, with no administrator rights: the program goes into the
; user's own programs folder, the shortcut into the user's Start menu, and every registry value
; under HKEY_CURRENT_USER. Silent installs (/S) take /AUTOSTART to turn on starting with Windows;
; an install over one that starts with Windows keeps it on.

Unicode true
; The program is 64-bit only, and so is the installer: it then sees the same registry and folders.
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tumbo"
; The shortcut and the Run value start the program in its mascot folder, %LOCALAPPDATA%\Tumbo,
; which is the user's and outlives the program: the uninstaller leaves it alone.
!define START_ARGUMENTS "--mascot-folder"
; The class of the pet's window, which takes WM_CLOSE as the quit command.
!define PET_WINDOW_CLASS "TumboPetWindow"

!ifdef SIGN
    ; The uninstaller is written into the installer, so it is signed while it is made.
    !uninstfinalize '"${SIGN}" "%1"' = 0
!endif

Name "Tumbo"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tumbo"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tumbo ${VERSION}"

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"
!include "WinVer.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartPet

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; NSIS shows the language of the user's interface and the first one listed for any other, so
; Chinese comes first: the program itself speaks English to an English interface and its own
; language, Chinese, to every other.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString SectionProgram ${LANG_SIMPCHINESE} "Tumbo 桌面宠物"
LangString SectionProgram ${LANG_ENGLISH} "Tumbo desktop mascot"
LangString SectionAutostart ${LANG_SIMPCHINESE} "开机时启动"
LangString SectionAutostart ${LANG_ENGLISH} "Start with Windows"
LangString ShortcutComment ${LANG_SIMPCHINESE} "在桌面上播放动画 GIF 的桌面宠物"
LangString ShortcutComment ${LANG_ENGLISH} "A desktop mascot that plays an animated GIF"
LangString OldWindows ${LANG_SIMPCHINESE} "Tumbo 需要 Windows 7 SP1 或更新的版本。"
LangString OldWindows ${LANG_ENGLISH} "Tumbo needs Windows 7 SP1 or later."

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Tumbo"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Tumbo ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright 2026 The Tumbo developers"

; A running pet holds tumbo.exe open, so it is asked to quit first, as its own menu would: it
; saves its place and ends. The files are replaced or removed once its process has ended, or
; after ten seconds. RestartPet is 1 when one of the pets closed ran from the installed program,
; which the Start menu and the Run value start with the mascot folder: an upgrade starts it again.
Var RestartPet
!macro CLOSE_RUNNING_PET
    StrCpy $4 0
    StrCpy $RestartPet 0
    ${Do}
        FindWindow $0 "${PET_WINDOW_CLASS}"
        ${If} $0 = 0
        ${OrIf} $4 >= 5
            ${Break}
        ${EndIf}
        System::Call "user32::GetWindowThreadProcessId(p r0, *i .r1) i"
        ; SYNCHRONIZE, to wait for the process, and the right to read its program's path.
        System::Call "kernel32::OpenProcess(i 0x00101000, i 0, i r1) p .r2"
        ${If} $2 P<> 0
            StrCpy $7 ""
            System::Call "kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r7, *i ${NSIS_MAX_STRLEN}) i"
            ${If} $7 == "$INSTDIR\tumbo.exe"
                StrCpy $RestartPet 1
            ${EndIf}
        ${EndIf}
        System::Call "user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0) i"
        ${If} $2 P<> 0
            System::Call "kernel32::WaitForSingleObject(p r2, i 10000) i"
            System::Call "kernel32::CloseHandle(p r2)"
        ${Else}
            Sleep 1000
        ${EndIf}
        IntOp $4 $4 + 1
    ${Loop}
!macroend

Section "!$(SectionProgram)" SecProgram
    SectionIn RO
    !insertmacro CLOSE_RUNNING_PET
    SetOutPath "$INSTDIR"
    File "${STAGE}\tumbo.exe"
    File "${STAGE}\README.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\Tumbo.lnk" "$INSTDIR\tumbo.exe" "${START_ARGUMENTS}" \
        "$INSTDIR\tumbo.exe" 0 SW_SHOWNORMAL "" "$(ShortcutComment)"
    ; Starting with Windows is the next section's choice, made again on every install.
    DeleteRegValue HKCU "${RUN_KEY}" "Tumbo"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tumbo"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tumbo.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "$(SectionAutostart)" SecAutostart
    WriteRegStr HKCU "${RUN_KEY}" "Tumbo" '"$INSTDIR\tumbo.exe" ${START_ARGUMENTS}'
SectionEnd

; The pet starts as the Start menu starts it. An install the user watches leaves that to the
; finish page's box, ticked unless the user clears it; a silent one has no finish page, so the pet
; an upgrade closed starts again when it ends.
Function StartPet
    Exec '"$INSTDIR\tumbo.exe" ${START_ARGUMENTS}'
FunctionEnd

Function .onInstSuccess
    ${If} ${Silent}
    ${AndIf} $RestartPet == 1
        Call StartPet
    ${EndIf}
FunctionEnd

; Starting with Windows is chosen by /AUTOSTART, and kept when an install finds it on from an
; earlier one.
Function .onInit
    ; The program imports nothing newer than Windows 7 SP1 (tests/windows/check_imports.py).
    ${IfNot} ${AtLeastWin7}
        MessageBox MB_OK|MB_ICONSTOP "$(OldWindows)" /SD IDOK
        Abort
    ${EndIf}
    ${If} ${IsWin7}
    ${AndIfNot} ${AtLeastServicePack} 1
        MessageBox MB_OK|MB_ICONSTOP "$(OldWindows)" /SD IDOK
        Abort
    ${EndIf}
    ReadRegStr $2 HKCU "${RUN_KEY}" "Tumbo"
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/AUTOSTART" $1
    ${IfNot} ${Errors}
    ${OrIf} $2 != ""
        !insertmacro SelectSection ${SecAutostart}
    ${EndIf}
FunctionEnd

; Removes what the installer made and nothing else: the mascot folder with the user's pictures
; and config.ini stays.
Section "Uninstall"
    !insertmacro CLOSE_RUNNING_PET
    Delete "$INSTDIR\tumbo.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\uninstall.exe"
    ; Only when empty: a folder the user chose may hold files of theirs.
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Tumbo.lnk"
    DeleteRegValue HKCU "${RUN_KEY}" "Tumbo"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
