#pragma once
// What a screen reader learns of a label drawn as a link.
#include <functional>
#include <string>

class wxWindow;

struct AccessibleLinkTarget {
    std::function<std::string()> address; // what the link opens, as it stands
    std::function<bool()> visited;        // whether the last opening succeeded
    std::function<void()> open;           // opens it, as a click does
};

// A link named by the text it shows, whose address the reader can ask for and whose
// "click" action opens it once the reader's request has been answered. It stays out of
// the keyboard's way as the label it is.
void ExposeAsLink(wxWindow* link, AccessibleLinkTarget target);

// The link's text or its visited state may have changed: the reader is told what has.
void LinkChanged(wxWindow* link);
