// Drvkit, the package co-installer: a GUI program without a window. Its application
// object does the whole run in InitInstance and returns FALSE, so the program ends when
// the run is over. "/U" anywhere in the command line (any case) removes the package;
// otherwise it installs.
#pragma once

#include "coinstaller/install_config.h"
#include "platform/mfc/afxwin.h"

class CDrvkitApp : public CWinApp {
 public:
  CDrvkitApp();
  BOOL InitInstance() override;

  // The whole run for a command line; S_OK when it went through to its end and wrote
  // "CoInstallStatus", E_FAIL when it ended early.
  HRESULT RunSteps(LPCSTR pszCommandLine);

  // Classifies the running Windows into m_nOsKind and m_bX86System.
  HRESULT GetOsKind(int* pnOsKind, BOOL* pbX86System);
  // Starts a program without waiting for it, the way the version class allows; E_FAIL
  // when it allows none (class 7) or the texts do not fit in 260 characters.
  HRESULT LaunchProgram(LPCSTR pszFile, LPCSTR pszParameters);
  // Starts the certificate tool for the root and then the trusted-publisher store.
  HRESULT TrustPublisherCertificate(LPCSTR pszInstallPath);
  // Asks Windows to restart in 60 seconds.
  HRESULT RestartSystem();

  int m_nOsKind;
  BOOL m_bX86System;

 private:
  HRESULT CertificateStep();
  void DriverPackageStep(BOOL bInstall);
  void AsioDriverStep(BOOL bInstall);
  void LogonEntryStep(BOOL bInstall);
  void InstallCleanUp();
  void RemovalCleanUp();
  void AskForRestart();
  // Starts "CMD.exe" to delete a file (wildcards allowed).
  void DeleteWithCommandLine(LPCSTR pszPath);
  void RegisterDll(LPCSTR pszFolder, BOOL bInstall);

  CInstallConfig m_config;
};
