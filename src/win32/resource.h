// Resource and control identifiers, shared by the resource script and the program.
#pragma once

#define IDI_QUILLORN 100
#define IDC_CAPTURE_CURSOR 101

#define IDD_MAIN_WINDOW 1000
#define IDC_PICTURE_BOX 1001
#define IDC_RESULT_BOX 1002
#define IDC_SECRET_KEY_LABEL 1003
#define IDC_API_KEY_LABEL 1004
#define IDC_HELP_LINK 1005
#define IDC_SECRET_KEY_EDIT 1006
#define IDC_API_KEY_EDIT 1007
#define IDC_SAVE_BUTTON 1008
#define IDC_CAPTURE_BUTTON 1009
#define IDC_BAIDU_BUTTON 1010
#define IDC_PADDLE_BUTTON 1011
#define IDC_RENEW_TOKEN_CHECK 1012

#define IDD_CAPTURE_WINDOW 1100
