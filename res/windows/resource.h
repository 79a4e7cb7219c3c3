#pragma once

// Resource ids shared by tumbo.rc and the code that loads its resources.

#define IDD_ABOUTBOX 100
#define IDD_TUMBO_DIALOG 102
#define IDR_MAINFRAME 128

// The About box's texts, filled from the program's texts when it opens.
#define IDC_ABOUT_NAME 1000
#define IDC_ABOUT_CREDIT 1001
#define IDC_ABOUT_USAGE 1002
