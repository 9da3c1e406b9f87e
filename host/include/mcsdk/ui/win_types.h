/*
 * Supplies the window vocabulary of the add-in interface: a rectangle, a pending window-position
 * record, and fixed numbers for messages, virtual keys, window, dialog, extended and control
 * styles, show commands, position flags, layered-window attributes, button ids and message-box
 * types. Handles, message parameters and a few message numbers come from the platform layer
 * through using-declarations, so both layers share one type and one value for them. Style and flag
 * numbers are bits or small bit fields, joined with | and tested with &; ids and show commands are
 * plain enumerations. Every number is an inline constexpr, so code built against this header
 * compiles the value in.
 */
#pragma once
// Window types and numbers of the host's user interface, with the values the host's
// class library gives them. Handles and message parameters are the platform layer's.
#include <cstdint>

#include "tarvik/platform/messages.h"

using tarvik::platform::Hwnd;
using tarvik::platform::LParam;
using tarvik::platform::LResult;
using tarvik::platform::WParam;

// Screen rectangle: right and bottom lie just outside.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  // Right and bottom are exclusive, so the width is a plain difference: a rectangle from 10 to 30
  // is 20 wide. A right edge left of the left edge gives a negative width, and nothing here clamps
  // it.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  // The defaulted comparison makes two rectangles equal only when all four edges match.
  bool operator==(const Rect&) const = default;
};

// A pending change of a window's place, size or visibility, handed to
// `UIDialog::OnWindowPosChanging` before it takes effect.
struct WindowPos {
  // The window being changed, and the window it is placed behind in the z-order (HWND_TOP or
  // HWND_TOPMOST below).
  Hwnd hwnd = 0;
  Hwnd insertAfter = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  // SWP_* bits from below that say which parts of the change apply.
  std::uint32_t flags = 0;
};

// --- messages ---
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
using tarvik::platform::WM_CLOSE;
// The messages defined here are the ones the platform layer lacks; WM_CLOSE, WM_TIMER, WM_USER and
// WM_APP are taken from it, so both layers agree on those numbers.
inline constexpr std::uint32_t WM_NEXTDLGCTL = 0x0028;
inline constexpr std::uint32_t WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_INITDIALOG = 0x0110;
using tarvik::platform::WM_TIMER;
using tarvik::platform::WM_USER;
using tarvik::platform::WM_APP;

// --- virtual keys ---
inline constexpr std::uint32_t VK_TAB = 0x09;
// Virtual-key codes as they arrive with WM_KEYDOWN.
inline constexpr std::uint32_t VK_RETURN = 0x0D;
inline constexpr std::uint32_t VK_ESCAPE = 0x1B;

// --- window styles ---
inline constexpr std::uint32_t WS_POPUP = 0x80000000u;
inline constexpr std::uint32_t WS_CHILD = 0x40000000u;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000u;
// WS_CAPTION spans two bits, one of them WS_BORDER's 0x00800000, so test it with (style &
// WS_CAPTION) == WS_CAPTION; a plain non-zero & also matches a bare border.
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr std::uint32_t WS_BORDER = 0x00800000u;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
inline constexpr std::uint32_t WS_GROUP = 0x00020000u;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000u;
// dialog styles
inline constexpr std::uint32_t DS_ABSALIGN = 0x0001u;
inline constexpr std::uint32_t DS_LOCALEDIT = 0x0020u;
inline constexpr std::uint32_t DS_SETFONT = 0x0040u;
inline constexpr std::uint32_t DS_MODALFRAME = 0x0080u;
inline constexpr std::uint32_t DS_SETFOREGROUND = 0x0200u;
// extended styles
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008u;
inline constexpr std::uint32_t WS_EX_TRANSPARENT = 0x00000020u;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000u;
inline constexpr std::uint32_t WS_EX_LAYERED = 0x00080000u;
inline constexpr std::uint32_t WS_EX_NOACTIVATE = 0x08000000u;
// control styles
inline constexpr std::uint32_t BS_BITMAP = 0x0080u;
inline constexpr std::uint32_t SS_CENTER = 0x0001u;
// SS_BITMAP spans three bits (0xE), so a test needs all three equal, not just any of them set.
inline constexpr std::uint32_t SS_BITMAP = 0x000Eu;
inline constexpr std::uint32_t SS_CENTERIMAGE = 0x0200u;
inline constexpr std::uint32_t SS_REALSIZEIMAGE = 0x0800u;

// --- ShowWindow commands ---
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

// --- SetWindowPos flags ---
inline constexpr std::uint32_t SWP_NOSIZE = 0x0001u;
inline constexpr std::uint32_t SWP_NOMOVE = 0x0002u;
inline constexpr std::uint32_t SWP_NOZORDER = 0x0004u;
inline constexpr std::uint32_t SWP_NOREDRAW = 0x0008u;
inline constexpr std::uint32_t SWP_NOACTIVATE = 0x0010u;
inline constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040u;
inline constexpr std::uint32_t SWP_HIDEWINDOW = 0x0080u;
inline constexpr Hwnd HWND_TOP = 0;
// All bits set, so it differs from HWND_TOP's 0 whatever integer type Hwnd is.
inline constexpr Hwnd HWND_TOPMOST = ~Hwnd{0};

// --- layered windows ---
inline constexpr std::uint32_t LWA_COLORKEY = 0x1u;
inline constexpr std::uint32_t LWA_ALPHA = 0x2u;

// --- control and button ids ---
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// --- message box types ---
inline constexpr std::uint32_t MB_OK = 0x0u;
inline constexpr std::uint32_t MB_OKCANCEL = 0x1u;
inline constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x2u;
inline constexpr std::uint32_t MB_YESNOCANCEL = 0x3u;
inline constexpr std::uint32_t MB_YESNO = 0x4u;
inline constexpr std::uint32_t MB_RETRYCANCEL = 0x5u;
// The button set is the low four bits: (MB_YESNO | MB_ICONQUESTION) is 0x24, and 0x24 &
// MB_TYPEMASK gives MB_YESNO, 0x4.
inline constexpr std::uint32_t MB_TYPEMASK = 0xFu;
// Icons form a value in the next four bits, not independent flags: MB_ICONWARNING, 0x30, has the
// bits of MB_ICONERROR | MB_ICONQUESTION.
inline constexpr std::uint32_t MB_ICONERROR = 0x10u;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x20u;
inline constexpr std::uint32_t MB_ICONWARNING = 0x30u;
inline constexpr std::uint32_t MB_ICONINFORMATION = 0x40u;
// Default-button choices sit above the icon bits.
inline constexpr std::uint32_t MB_DEFBUTTON2 = 0x100u;
inline constexpr std::uint32_t MB_DEFBUTTON3 = 0x200u;
