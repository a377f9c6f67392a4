; The Windows setup program of Tarvex (tools/make-setup.sh makes it with NSIS): a per-user install
; of the program folder into LocalAppData\Programs\Tarvex, with a Start-menu shortcut, an entry in
; the user's list of installed programs and an uninstaller. No administrator rights are asked for,
; so that the program's own silent update needs none either.
;
; Switches: /VERYSILENT (as the program's updater starts it) or /S: no wizard; /SUPPRESSMSGBOXES:
; no message boxes; /NORESTART and /SP-: accepted (the setup never restarts Windows and asks
; nothing at its start). /D=FOLDER (last) installs elsewhere.
; Exit codes: 0 installed, 1 cancelled by the user, 2 failed (the installed files are as before).
;
; Defined by make-setup.sh: DIST (the program folder), FILES (the generated list of its files),
; ICON (the program's icon) and OUTFILE.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef DIST | FILES | ICON | OUTFILE
  !error "make the setup with tools/make-setup.sh"
!endif

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinVer.nsh"
!include "nsDialogs.nsh"
!include "MUI2.nsh"
!include "${FILES}"

; The version is the program's own, from its version resource.
!getdllversion "${DIST}\tarvex.exe" ProgramVersion_
!define VERSION "${ProgramVersion_1}.${ProgramVersion_2}.${ProgramVersion_3}.${ProgramVersion_4}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvex"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\Tarvex.lnk"
; Beside the installed files while they are swapped: the new ones, then the ones they replace.
!define WORK "$INSTDIR\~setup"
!define NEW "${WORK}\new"
!define OLD "${WORK}\old"
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"
; The program's window class, by which "--quit" finds the running program.
!define PROGRAM_WINDOW "tarvex.Main"

Name "Tarvex"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tarvex"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tarvex ${VERSION}"
ShowInstDetails show
ShowUninstDetails show
AutoCloseWindow true

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Tarvex"
VIAddVersionKey "CompanyName" "Tarvex"
VIAddVersionKey "FileDescription" "Tarvex Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "InternalName" "tarvex-setup"
VIAddVersionKey "OriginalFilename" "tarvex-setup.exe"
VIAddVersionKey "LegalCopyright" "Tarvex"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING

Var WasInstalled   ; 1: a Tarvex was installed in $INSTDIR before this run
Var WasRunning     ; 1: a running Tarvex was ended
Var NoBoxes        ; 1: /SUPPRESSMSGBOXES
Var Failed         ; what could not be done; empty while all goes well
Var RuntimeVersion ; the WebView2 runtime's version, empty when none is registered
Var StartCheckbox
Var Dialog

Page custom ReadyPage ReadyLeave
!insertmacro MUI_PAGE_INSTFILES
Page custom FinishPage FinishLeave
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; ---------------------------------------------------------------------------------------------
; Shared by the setup and the uninstaller.

; A message for the user: a box unless silent or /SUPPRESSMSGBOXES, and always a line of the log.
!macro Tell TEXT
  DetailPrint "${TEXT}"
  ${IfNot} ${Silent}
  ${AndIf} $NoBoxes != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "${TEXT}" /SD IDOK
  ${EndIf}
!macroend

; The switches of the updater's kind, read case-insensitively wherever they stand.
!macro ReadSwitches
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/VERYSILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SUPPRESSMSGBOXES" $R1
  ${IfNot} ${Errors}
    StrCpy $NoBoxes 1
  ${EndIf}
!macroend

; Ends a running Tarvex with its own "--quit", which waits up to 10 s for the process, and sets
; $Failed when it is still running.
!macro EndRunningProgram QUITTER
  FindWindow $R0 "${PROGRAM_WINDOW}"
  ${If} $R0 != 0
    StrCpy $WasRunning 1
    DetailPrint "Ending the running Tarvex"
    ExecWait '"${QUITTER}" --quit'
    FindWindow $R0 "${PROGRAM_WINDOW}"
    ${If} $R0 != 0
      StrCpy $Failed "running"
    ${EndIf}
  ${EndIf}
!macroend

; Ends a failed run with exit code 2; the wizard then shows "Installation Aborted" and closes with
; its Cancel button.
!macro Fail
  SetErrorLevel 2
  Abort
!macroend

!macro MakeFolder FOLDER BASE
  CreateDirectory "${BASE}\${FOLDER}"
!macroend

!macro RemoveFolder FOLDER BASE
  RMDir "${BASE}\${FOLDER}"
!macroend

; ---------------------------------------------------------------------------------------------
; The setup.

!macro StageFile FILE
  ${If} $Failed == ""
    ClearErrors
    File "/oname=${NEW}\${FILE}" "${DIST}\${FILE}"
    ${IfThen} ${Errors} ${|} StrCpy $Failed "${FILE}" ${|}
  ${EndIf}
!macroend

; The installed file moves aside, the new one takes its place.
!macro SwapFile FILE
  ${If} $Failed == ""
    ${If} ${FileExists} "$INSTDIR\${FILE}"
      ClearErrors
      Rename "$INSTDIR\${FILE}" "${OLD}\${FILE}"
      ${IfThen} ${Errors} ${|} StrCpy $Failed "${FILE}" ${|}
    ${EndIf}
  ${EndIf}
  ${If} $Failed == ""
    ClearErrors
    Rename "${NEW}\${FILE}" "$INSTDIR\${FILE}"
    ${IfThen} ${Errors} ${|} StrCpy $Failed "${FILE}" ${|}
  ${EndIf}
!macroend

; Undoes SwapFile, wherever it stopped: the file that moved aside comes back; a file that came in
; where there was none goes again.
!macro SwapBack FILE
  ${If} ${FileExists} "${OLD}\${FILE}"
    Delete "$INSTDIR\${FILE}"
    Rename "${OLD}\${FILE}" "$INSTDIR\${FILE}"
  ${ElseIfNot} ${FileExists} "${NEW}\${FILE}"
    Delete "$INSTDIR\${FILE}"
  ${EndIf}
!macroend

!macro ProgramFilesAnd DO
  !insertmacro TarvexFiles ${DO}
  !insertmacro ${DO} "${UNINSTALLER}"
!macroend

Function .onInit
  !insertmacro ReadSwitches
  ${IfNot} ${AtLeastWin10}
    !insertmacro Tell "Tarvex needs Windows 10 or later."
    !insertmacro Fail
  ${EndIf}
  ; One setup at a time.
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "Local\tarvex.Setup") p .R0 ?e'
  Pop $R1
  ${If} $R1 = 183 ; ERROR_ALREADY_EXISTS
    !insertmacro Tell "The Tarvex setup is running already."
    !insertmacro Fail
  ${EndIf}
  StrCpy $WasInstalled 0
  ${If} ${FileExists} "$INSTDIR\tarvex.exe"
    StrCpy $WasInstalled 1
  ${EndIf}
  ; Where the program's own loader looks for the WebView2 runtime, in its order; the program
  ; decides when it starts, the setup only points to the runtime.
  SetRegView 64
  ReadRegStr $RuntimeVersion HKLM "SOFTWARE\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${If} $RuntimeVersion == ""
  ${OrIf} $RuntimeVersion == "0.0.0.0"
    ReadRegStr $RuntimeVersion HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $RuntimeVersion == ""
  ${OrIf} $RuntimeVersion == "0.0.0.0"
    ReadRegStr $RuntimeVersion HKCU "SOFTWARE\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $RuntimeVersion == "0.0.0.0"
    StrCpy $RuntimeVersion ""
  ${EndIf}
FunctionEnd

Function ReadyPage
  !insertmacro MUI_HEADER_TEXT "Install Tarvex ${VERSION}" "Faster games, without changing them."
  nsDialogs::Create 1018
  Pop $Dialog
  ${If} $WasInstalled == 1
    StrCpy $R0 "The Tarvex installed there is replaced. If Tarvex is running, it is ended first and your games' boosts are kept."
  ${Else}
    StrCpy $R0 "A Start-menu entry is added, and Tarvex appears in the list of installed programs, from where you can uninstall it."
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 40u "Tarvex will be installed for you alone, in $INSTDIR. It needs no administrator rights.$\r$\n$\r$\n$R0"
  Pop $R1
  ${NSD_CreateLabel} 0 52u 100% 30u "Click Install to go on."
  Pop $R1
  GetDlgItem $R1 $HWNDPARENT 1
  SendMessage $R1 ${WM_SETTEXT} 0 "STR:&Install"
  nsDialogs::Show
FunctionEnd

Function ReadyLeave
FunctionEnd

Function OpenRuntimePage
  Pop $R0
  ExecShell "open" "${WEBVIEW2_PAGE}"
FunctionEnd

Function FinishPage
  !insertmacro MUI_HEADER_TEXT "Tarvex is installed" "Tarvex ${VERSION} is in $INSTDIR."
  nsDialogs::Create 1018
  Pop $Dialog
  ${NSD_CreateLabel} 0 0 100% 30u "Start Tarvex from the Start menu. It lives in the notification area of the taskbar: start a game, open Tarvex there and switch the game's boost on."
  Pop $R1
  ${If} $RuntimeVersion == ""
    ${NSD_CreateLabel} 0 36u 100% 40u "Tarvex needs the Microsoft Edge WebView2 Runtime, a free part of Windows from Microsoft, which this computer does not seem to have. Install its $\"Evergreen Bootstrapper$\" from Microsoft's page; Tarvex also offers the page when it starts without it."
    Pop $R1
    ${NSD_CreateLink} 0 78u 100% 12u "${WEBVIEW2_PAGE}"
    Pop $R1
    SetCtlColors $R1 "0000C0" "transparent"
    ${NSD_OnClick} $R1 OpenRuntimePage
  ${EndIf}
  ${NSD_CreateCheckbox} 0 96u 100% 12u "&Start Tarvex now"
  Pop $StartCheckbox
  ${NSD_Check} $StartCheckbox
  GetDlgItem $R1 $HWNDPARENT 1
  SendMessage $R1 ${WM_SETTEXT} 0 "STR:&Finish"
  GetDlgItem $R1 $HWNDPARENT 3
  ShowWindow $R1 ${SW_HIDE}
  GetDlgItem $R1 $HWNDPARENT 2
  EnableWindow $R1 0
  nsDialogs::Show
FunctionEnd

Function FinishLeave
  ${NSD_GetState} $StartCheckbox $R0
  ${If} $R0 == ${BST_CHECKED}
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\tarvex.exe"'
  ${EndIf}
FunctionEnd

; Gives up, with the installed files as they were: the work folder goes (and the install folder,
; when it was made for this run and is empty), the user is told or the exit code says it.
!macro GiveUp TEXT
  ; Only the new files go for sure: an old one that could not move back stays where it is.
  RMDir /r "${NEW}"
  !insertmacro TarvexFolders RemoveFolder "${OLD}"
  RMDir "${OLD}\bin"
  RMDir "${OLD}"
  RMDir "${WORK}"
  !insertmacro TarvexFolders RemoveFolder "$INSTDIR"
  RMDir "$INSTDIR\bin"
  RMDir "$INSTDIR"
  !insertmacro Tell "${TEXT}"
  !insertmacro Fail
!macroend

Section "Tarvex" SecProgram
  SectionIn RO
  StrCpy $Failed ""
  StrCpy $WasRunning 0
  ; A work folder left by a setup that was ended half-way holds nothing that is installed.
  RMDir /r "${WORK}"
  ${If} ${FileExists} "${WORK}"
    !insertmacro Tell "Tarvex could not be installed: the folder ${WORK} cannot be removed. Delete it, then run the setup again."
    !insertmacro Fail
  ${EndIf}

  DetailPrint "Unpacking Tarvex ${VERSION}"
  !insertmacro TarvexFolders MakeFolder "${NEW}"
  !insertmacro TarvexFolders MakeFolder "${OLD}"
  ; A file that cannot be written is skipped with the error flag set, never asked about.
  SetOverwrite try
  !insertmacro TarvexFiles StageFile
  ${If} $Failed == ""
    ClearErrors
    WriteUninstaller "${NEW}\${UNINSTALLER}"
    ${IfThen} ${Errors} ${|} StrCpy $Failed "${UNINSTALLER}" ${|}
  ${EndIf}
  ${If} $Failed != ""
    !insertmacro GiveUp "Tarvex could not be installed: its files cannot be written in $INSTDIR, or there is no room for them."
  ${EndIf}

  !insertmacro EndRunningProgram "${NEW}\tarvex.exe"
  ${If} $Failed == "running"
    !insertmacro GiveUp "Tarvex is still running and did not end. Choose Exit in its menu in the notification area, then run the setup again."
  ${EndIf}

  DetailPrint "Putting the files of Tarvex ${VERSION} in place"
  !insertmacro TarvexFolders MakeFolder "$INSTDIR"
  !insertmacro ProgramFilesAnd SwapFile
  ${If} $Failed != ""
    StrCpy $R9 $Failed
    !insertmacro ProgramFilesAnd SwapBack
    ${If} ${Silent}
    ${AndIf} $WasInstalled == 1
      ; The program the update ended comes back as it was.
      SetOutPath "$INSTDIR"
      Exec '"$INSTDIR\tarvex.exe" --tray'
    ${EndIf}
    !insertmacro GiveUp "Tarvex could not replace $INSTDIR\$R9, which another program is using. The Tarvex that was installed is kept as it was. Close that program, then run the setup again."
  ${EndIf}
  RMDir /r "${WORK}"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\tarvex.exe" "" "$INSTDIR\tarvex.exe" 0 SW_SHOWNORMAL "" "Faster games, without changing them"
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tarvex"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tarvex"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarvex.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMajor" ${ProgramVersion_1}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMinor" ${ProgramVersion_2}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  DetailPrint "Tarvex ${VERSION} is installed in $INSTDIR"

  ; An update the program started (or any silent run over an installed or running Tarvex) brings
  ; the program back as Windows starts it, in the notification area.
  ${If} ${Silent}
    ${If} $WasInstalled == 1
    ${OrIf} $WasRunning == 1
      SetOutPath "$INSTDIR"
      Exec '"$INSTDIR\tarvex.exe" --tray'
    ${EndIf}
  ${EndIf}
SectionEnd

; ---------------------------------------------------------------------------------------------
; The uninstaller. NSIS runs it from a copy in the temporary folder, so every file here can go.

!define GONE "$INSTDIR\~uninstall"

!macro MoveOut FILE
  ${If} $Failed == ""
  ${AndIf} ${FileExists} "$INSTDIR\${FILE}"
    ClearErrors
    Rename "$INSTDIR\${FILE}" "${GONE}\${FILE}"
    ${IfThen} ${Errors} ${|} StrCpy $Failed "${FILE}" ${|}
  ${EndIf}
!macroend

!macro MoveBack FILE
  ${If} ${FileExists} "${GONE}\${FILE}"
    Rename "${GONE}\${FILE}" "$INSTDIR\${FILE}"
  ${EndIf}
!macroend

Function un.onInit
  !insertmacro ReadSwitches
FunctionEnd

Section "Uninstall"
  SetOutPath "$TEMP"
  StrCpy $Failed ""
  ; First the program's own clean-up: it ends the running Tarvex, takes every boost out of the
  ; games' folders and deletes its data folder and its Run value.
  ${If} ${FileExists} "$INSTDIR\tarvex.exe"
    DetailPrint "Taking the boost out of every game"
    ClearErrors
    ExecWait '"$INSTDIR\tarvex.exe" --uninstall-all' $R0
    ${If} ${Errors}
      DetailPrint "Tarvex could not be started to take its boosts out of the games."
    ${ElseIf} $R0 <> 0
      ${If} $R0 = 1
        StrCpy $R1 "1 game"
      ${Else}
        StrCpy $R1 "$R0 games"
      ${EndIf}
      !insertmacro Tell "Tarvex could not take its boost out of $R1, so it was not uninstalled.$\r$\n$\r$\nClose the game first, then try again."
      !insertmacro Fail
    ${EndIf}
  ${EndIf}
  !insertmacro EndRunningProgram "$INSTDIR\tarvex.exe"
  ${If} $Failed == "running"
    !insertmacro Tell "Tarvex is still running and did not end, so it was not uninstalled. Choose Exit in its menu in the notification area, then try again."
    !insertmacro Fail
  ${EndIf}

  ; Every file goes, or none: each moves into a folder of its own first.
  RMDir /r "${GONE}"
  CreateDirectory "${GONE}"
  !insertmacro TarvexFolders MakeFolder "${GONE}"
  !insertmacro TarvexFiles MoveOut
  ${If} $Failed != ""
    StrCpy $R9 $Failed
    !insertmacro TarvexFiles MoveBack
    RMDir /r "${GONE}"
    !insertmacro Tell "Tarvex could not remove $INSTDIR\$R9, which another program is using, so it was not uninstalled. Close that program, then try again."
    !insertmacro Fail
  ${EndIf}
  RMDir /r "${GONE}"
  RMDir /r "$INSTDIR\~setup"

  Delete "${SHORTCUT}"
  DeleteRegValue HKCU "${RUN_KEY}" "tarvex"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${UNINSTALLER}"
  !insertmacro TarvexFolders RemoveFolder "$INSTDIR"
  RMDir "$INSTDIR\bin"
  RMDir "$INSTDIR"
  DetailPrint "Tarvex is uninstalled"
SectionEnd
