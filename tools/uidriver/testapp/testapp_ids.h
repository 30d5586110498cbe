// Control numbers of uidriver-testapp's dialog, shared by its resource script and the driver's self-test.
#pragma once

#define IDD_TESTAPP 100

#define IDC_STATUS 1000     /* static: what the last command did */
#define IDC_WORKDIR 1001    /* static: the current directory at start */
#define IDC_NAME 1002       /* edit field, "alpha" at start */
#define IDC_COUNT 1010      /* push button, first tab stop: counts its presses */
#define IDC_MESSAGE 1011    /* push button: OK message box */
#define IDC_ASK 1012        /* push button: Yes/No message box */
#define IDC_OPEN 1013       /* push button: open dialog */
#define IDC_SAVE 1014       /* push button: save dialog */
#define IDC_FOLDER 1015     /* push button: folder browser */
#define IDC_DISABLED 1016   /* push button, disabled */
#define IDC_HIDDEN 1017     /* push button, hidden */
#define IDC_STEP 1018       /* push button: shows the progress bar and advances it */
#define IDC_CHECK_A 1020    /* check box */
#define IDC_CHECK_B 1021    /* check box */
#define IDC_PROGRESS 1030   /* progress bar, hidden at start */

/* Exit codes: the dialog's result. */
#define TESTAPP_EXIT_OK 1      /* IDOK: Enter on a check box or the edit field */
#define TESTAPP_EXIT_CANCEL 2  /* IDCANCEL: Escape */
#define TESTAPP_EXIT_CLOSE 3   /* the close request */
#define TESTAPP_EXIT_FAILED 100
