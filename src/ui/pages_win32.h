// The wizard's pages on Windows: one dialog procedure per page, the
// restart question, and what the install page shows.
#pragma once
#include <windows.h>

INT_PTR CALLBACK WelcomePageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK InformationPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK LicencePageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK FolderPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK ReadyPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK ProgressPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK FinishPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK LanguagePageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK ClosingPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK RestartQuestionProc(HWND, UINT, WPARAM, LPARAM);

// Formats string 7/item with the run error's argument into dest (1024 bytes).
void FormatRunMessage(char* dest, int item);
// Paints the install page's latest file line and percentage when the
// repaint interval has passed (or now).
void FlushProgressDisplay(bool now);
