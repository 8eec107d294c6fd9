/*
 * Numbers the program's dialogs, menu, icons and skin pictures. The icon and picture numbers are
 * the keys FindPictureResource looks up in its table. A number shared by two listed pictures would
 * resolve to whichever entry comes first there.
 */
#pragma once
// Resource numbers of the program's dialogs, pictures, icons and menus.

// Dialogs
inline constexpr int IDD_MONITOR = 9;
inline constexpr int IDD_MAIN = 102;
inline constexpr int IDD_ABOUT = 155;
inline constexpr int IDD_PREFERENCES = 157;
inline constexpr int IDD_BATCH = 158;
inline constexpr int IDD_BROWSE_FOLDER = 167;
inline constexpr int IDD_UPDATE = 176;

// Menus
inline constexpr int IDR_FILELIST_MENU = 170;

// Icons
inline constexpr int IDR_MAINFRAME = 128;
// These icons, 148 to 154, each have an entry in the picture table, as IDR_MAINFRAME does.
inline constexpr int IDI_ADD = 148;
inline constexpr int IDI_STOP = 149;
inline constexpr int IDI_RUN = 150;
inline constexpr int IDI_REMOVE = 151;
inline constexpr int IDI_DOWN = 152;
inline constexpr int IDI_FOLDER = 153;
inline constexpr int IDI_UP = 154;

// Skin pictures of the main window
inline constexpr int IDB_TAB4 = 130;       // Help&About
// Each hover (_HOT) picture is numbered one past its resting picture: 130/131, 132/133, 134/135,
// 137/138, 144/145, 174/175.
inline constexpr int IDB_TAB4_HOT = 131;
inline constexpr int IDB_TAB3 = 132;       // Preferences
inline constexpr int IDB_TAB3_HOT = 133;
inline constexpr int IDB_CLOSE = 134;
inline constexpr int IDB_CLOSE_HOT = 135;
inline constexpr int IDB_ARROW = 136;
inline constexpr int IDB_TAB2 = 137;       // Hot Folder
inline constexpr int IDB_TAB2_HOT = 138;
inline constexpr int IDB_BOTTOM = 139;
inline constexpr int IDB_LEFT_LOWER = 140;
inline constexpr int IDB_LEFT = 141;
inline constexpr int IDB_RIGHT = 142;
inline constexpr int IDB_HEADER = 143;
inline constexpr int IDB_MINIMIZE = 144;
inline constexpr int IDB_MINIMIZE_HOT = 145;
inline constexpr int IDB_TAB1 = 174;       // batch conversion
inline constexpr int IDB_TAB1_HOT = 175;
