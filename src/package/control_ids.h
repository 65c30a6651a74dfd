// Control ids with a fixed meaning. The wizard finds the controls of the
// package's layouts by these ids (a layout may leave any of them out), the
// builder's default layouts give them, and the installer's own dialogs
// (setup.rc) use them.
#pragma once

// Button bar. The page result of Next and Back is the id of the button.
const int kNextButton = 1;
const int kCancelButton = 2;
const int kBackButton = 1045;

// Header panel: the page's title and subtitle.
const int kTitleText = 1046;
const int kSubtitleText = 1047;

// Page body: the page's texts 0 to 3 are controls kPageText + 0 to 3.
const int kPageText = 1000;
// Licence page.
const int kAcceptButton = 1002;
const int kDeclineButton = 1003;
// Folder page.
const int kFolderField = 1004;
const int kBrowseButton = 1005;
const int kRequiredSpace = 1016;
const int kRequiredSpaceLabel = 1017;
const int kFreeSpaceLabel = 1018;
const int kFreeSpace = 1019;
// Install page.
const int kFileLine = 1008;
const int kProgressBar = 1009;
const int kPercentText = 1010;
const int kProgressFrame = 1011;
// Finish page.
const int kViewButton = 1014;
const int kLaunchBox = 1015;
// Language page: one radio button per language record.
const int kFirstLanguageButton = 1021;
const int kLastLanguageButton = 1036;
// Closing page (its built-in layout).
const int kClosingText = 100;

// Restart question (dialog template 131).
const int kRestartNowButton = 1;
const int kRestartLaterButton = 2;
const int kRestartText = 1000;

// Dialog templates of setup.rc.
const int kPageTemplate = 112;        // page body, button bar, frame in a plain main window
const int kPopupFrameTemplate = 113;  // frame over a full-screen main window
const int kRestartTemplate = 131;
const int kPanelTemplate = 132;       // header and side panels
