// Names of the texts the programs take from the current language record:
// string g/i is item i of string group g (LookupString). Groups 0 to 6 and
// 10 hold the texts of the page with that number, group 7 the program's
// caption and its messages, group 8 the button captions.
#pragma once

#include "package/package.h"

struct StringId {
    int group;
    int item;
};

inline const char* LookupString(StringId id) { return LookupString(id.group, id.item); }

// String groups.
enum StringGroup : int {
    kWelcomeStrings = 0,
    kInformationStrings = 1,
    kLicenceStrings = 2,
    kFolderStrings = 3,
    kReadyStrings = 4,
    kProgressStrings = 5,
    kFinishStrings = 6,
    kMessageStrings = 7,
    kButtonStrings = 8,
    kLanguageStrings = 10,
};

// Every page's own group: item 0 the title, 1 the subtitle, 2 to 5 the
// texts of the body controls 1000 to 1003 (k = 0 to 3).
constexpr StringId PageTitle(int page) { return {page, 0}; }
constexpr StringId PageSubtitle(int page) { return {page, 1}; }
constexpr StringId PageText(int page, int k) { return {page, 2 + k}; }

// Message item of group 7: the message of run error code item, or a
// question asked by its number (AskThenInform takes the item).
constexpr StringId MessageString(int item) { return {kMessageStrings, item}; }

// Page texts with a role of their own.
constexpr StringId kInformationNextCaption = {kInformationStrings, 3};  // Next, when not empty
constexpr StringId kRequiredSpaceCaption = {kFolderStrings, 6};
constexpr StringId kFreeSpaceCaption = {kFolderStrings, 7};
constexpr StringId kSpaceFigureFormat = {kFolderStrings, 8};            // one %d: megabytes
constexpr StringId kReadyFolderFormat = {kReadyStrings, 3};             // one %s: the folder
constexpr StringId kFileLineLabel = {kProgressStrings, 2};              // empty: no file names shown
constexpr StringId kDownloadSubtitle = {kProgressStrings, 4};           // while data files download
constexpr StringId kDownloadText = {kProgressStrings, 5};
constexpr StringId kLaunchOnlyText = {kFinishStrings, 4};  // replaces 1001 when the launch box moves up
constexpr StringId kFailureReportFormat = {kFinishStrings, 5};          // one %s: the reason
constexpr StringId kViewButtonCaption = {kFinishStrings, 6};
constexpr StringId kLaunchBoxCaption = {kFinishStrings, 7};
constexpr StringId kRestartQuestion = {kFinishStrings, 8};
constexpr StringId kRestartNeededMark = {kFinishStrings, 9};            // not empty: always restart

// Messages (group 7).
constexpr StringId kProgramTitle = {kMessageStrings, 0};  // main window and every message box
constexpr StringId kBrowseTitle = {kMessageStrings, 1};
constexpr StringId kCheckingFolderText = {kMessageStrings, 4};
constexpr StringId kCreateFolderQuestion = {kMessageStrings, 6};
constexpr StringId kWriteProtectedQuestion = {kMessageStrings, 7};
constexpr StringId kFileInUseMessage = {kMessageStrings, 10};          // may hold one %s: the file
constexpr StringId kLowDiskSpaceQuestion = {kMessageStrings, 11};
constexpr StringId kStopInstallQuestion = {kMessageStrings, 13};      // files are being installed
constexpr StringId kCancelSetupQuestion = {kMessageStrings, 14};
constexpr StringId kSetupNotFinishedNotice = {kMessageStrings, 15};
constexpr StringId kInsertDiskPrompt = {kMessageStrings, 28};         // one %d: the disk number
constexpr StringId kNewerFileQuestion = {kMessageStrings, 29};        // %s: the destination
constexpr StringId kOtherLanguageQuestion = {kMessageStrings, 30};    // %s: the destination
constexpr StringId kInvalidDataMessage = {kMessageStrings, 31};
constexpr StringId kDamagedDataQuestion = {kMessageStrings, 32};      // %s: the destination
constexpr StringId kRunProgramQuestion = {kMessageStrings, 33};       // %s: the program
constexpr StringId kViewDocumentQuestion = {kMessageStrings, 34};     // %s: the document
constexpr StringId kRequiredFileMissingMessage = {kMessageStrings, 35};

// Button captions (group 8).
constexpr StringId kBackCaption = {kButtonStrings, 0};
constexpr StringId kNextCaption = {kButtonStrings, 1};
constexpr StringId kQuitCaption = {kButtonStrings, 2};     // Cancel; the restart question's "later"
constexpr StringId kStartCaption = {kButtonStrings, 3};    // Next on the ready page
constexpr StringId kCancelCaption = {kButtonStrings, 5};   // Cancel on the install page
constexpr StringId kRestartCaption = {kButtonStrings, 6};  // the restart question's "restart now"
