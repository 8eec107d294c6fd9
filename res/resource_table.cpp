/*
 * Maps picture resource numbers to their files and pixel sizes through one static table searched
 * from the start. The four tab pictures share 135 by 35 pixels. Each hot picture has the same size
 * as its resting one, so swapping them on hover keeps the layout.
 */
#include "res/resource_table.h"

#include "res/resource.h"

namespace {

// Order matters only for duplicate ids: the first matching entry wins.
const PictureResource kPictures[] = {
    {IDB_TAB4, "tab_about.svg", 135, 35},
    {IDB_TAB4_HOT, "tab_about_hot.svg", 135, 35},
    {IDB_TAB3, "tab_prefs.svg", 135, 35},
    {IDB_TAB3_HOT, "tab_prefs_hot.svg", 135, 35},
    {IDB_CLOSE, "close.svg", 30, 22},
    {IDB_CLOSE_HOT, "close_hot.svg", 30, 22},
    {IDB_ARROW, "arrow.svg", 15, 18},
    {IDB_TAB2, "tab_folder.svg", 135, 35},
    {IDB_TAB2_HOT, "tab_folder_hot.svg", 135, 35},
    {IDB_BOTTOM, "border_bottom.svg", 603, 15},
    {IDB_LEFT_LOWER, "panel_lower.svg", 170, 220},
    {IDB_LEFT, "panel_left.svg", 170, 288},
    {IDB_RIGHT, "border_right.svg", 9, 467},
    {IDB_HEADER, "header.svg", 773, 59},
    {IDB_MINIMIZE, "minimize.svg", 30, 22},
    {IDB_MINIMIZE_HOT, "minimize_hot.svg", 30, 22},
    {IDB_TAB1, "tab_batch.svg", 135, 35},
    {IDB_TAB1_HOT, "tab_batch_hot.svg", 135, 35},
    {IDR_MAINFRAME, "app.svg", 32, 32},
    {IDI_ADD, "icon_add.svg", 16, 16},
    {IDI_STOP, "icon_stop.svg", 32, 32},
    {IDI_RUN, "icon_run.svg", 32, 32},
    {IDI_REMOVE, "icon_remove.svg", 16, 16},
    {IDI_DOWN, "icon_down.svg", 16, 16},
    {IDI_FOLDER, "icon_folder.svg", 32, 32},
    {IDI_UP, "icon_up.svg", 16, 16},
};

} // namespace

// A linear search over the 26 entries. An id that is not in the table, such as a dialog or menu
// number, gives null.
const PictureResource* FindPictureResource(int id)
{
    for (const auto& p : kPictures)
        if (p.id == id)
            return &p;
    return nullptr;
}
