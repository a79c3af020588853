/*
 * Creates the Information page straight from its dialog template, adding no behavior of its own.
 */
#include "control_panel/shell/ppage_information.h"

IMPLEMENT_DYNAMIC(CPPageInformation, CDialog)

CPPageInformation::CPPageInformation(CWnd* pParent) : CDialog(IDD, pParent) {}

CPPageInformation::~CPPageInformation() {}
