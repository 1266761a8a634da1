// The commands of the front end: menu items, tool bar buttons and status-bar hints share
// their ids.
#pragma once

constexpr int CM_SELECT = 101;
constexpr int CM_DETAG = 102;
constexpr int CM_ABOUT = 303;

struct Command {
    int id;
    const char* menu_text;
    const char* hint;
    const char* image;
};

inline constexpr Command commands[] = {
    {CM_SELECT, "Se&lect...", "Select source file to DETAG or UnDETAG", ":/images/select.xpm"},
    {CM_DETAG, "&Detag", "DETAG or UnDETAG the selected source file", ":/images/detag.xpm"},
    {CM_ABOUT, "&About...", "Program information dialog", ":/images/about.xpm"},
};
