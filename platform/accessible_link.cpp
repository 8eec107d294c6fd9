#include "platform/accessible_link.h"

#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <wx/window.h>

#include "platform/accessible_own.h"

// A link label is a drawing area to the toolkit. Ours is a link, as the toolkit's own link
// buttons are: named by its text, with a "click" action and the address behind it.

namespace {

struct LinkDescription {
    wxWindow* window = nullptr; // null once the link has gone
    AccessibleLinkTarget target;
    std::string name; // the text last handed out as the name
    bool visited = false; // as last handed out
    AtkHyperlink* hyperlink = nullptr;
};

struct QvLinkAccessible {
    GtkWidgetAccessible parent;
    LinkDescription* description;
};
struct QvLinkAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

// The address behind the link, as the reader asks for it.
struct QvHyperlink {
    AtkHyperlink parent;
    AtkObject* link; // not held: the link holds its hyperlink and lets it go as it goes
};
struct QvHyperlinkClass {
    AtkHyperlinkClass parent_class;
};

void qv_link_action_init(AtkActionIface* iface);
void qv_link_hyperlink_impl_init(AtkHyperlinkImplIface* iface);

G_DEFINE_TYPE_WITH_CODE(QvLinkAccessible, qv_link_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, qv_link_action_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_HYPERLINK_IMPL, qv_link_hyperlink_impl_init))
G_DEFINE_TYPE(QvHyperlink, qv_hyperlink, ATK_TYPE_HYPERLINK)

LinkDescription* LinkOf(gpointer object)
{
    return reinterpret_cast<QvLinkAccessible*>(object)->description;
}

std::string TextOf(const LinkDescription* d)
{
    // Drawn as it stands: an ampersand in an address is no mnemonic.
    return d->window ? d->window->GetLabel().utf8_string() : std::string();
}

std::string AddressOf(const LinkDescription* d)
{
    return d->window && d->target.address ? d->target.address() : std::string();
}

// ---------------------------------------------------------------------------------------
// The link

const gchar* LinkName(AtkObject* object)
{
    if (const gchar* given = ATK_OBJECT_CLASS(qv_link_accessible_parent_class)->get_name(object))
        return given;
    LinkDescription* d = LinkOf(object);
    d->name = TextOf(d);
    return d->name.c_str();
}

void LinkInitialize(AtkObject* object, gpointer data)
{
    ATK_OBJECT_CLASS(qv_link_accessible_parent_class)->initialize(object, data);
    object->role = ATK_ROLE_LINK;
}

AtkStateSet* LinkStates(AtkObject* object)
{
    AtkStateSet* set = ATK_OBJECT_CLASS(qv_link_accessible_parent_class)->ref_state_set(object);
    LinkDescription* d = LinkOf(object);
    // A label the keyboard passes by, as the page shows it; the pointer and the reader's
    // action open it.
    atk_state_set_remove_state(set, ATK_STATE_FOCUSABLE);
    d->visited = d->window && d->target.visited && d->target.visited();
    if (d->visited)
        atk_state_set_add_state(set, ATK_STATE_VISITED);
    return set;
}

std::function<void()> LinkOpen(AtkObject* object)
{
    return LinkOf(object)->target.open;
}

// Answered first, as for a button: opening may take its time.
void qv_link_action_init(AtkActionIface* iface)
{
    InitClickAction<LinkOpen>(iface);
}

AtkHyperlink* LinkHyperlink(AtkHyperlinkImpl* impl)
{
    LinkDescription* d = LinkOf(impl);
    if (!d->hyperlink) {
        d->hyperlink = ATK_HYPERLINK(g_object_new(qv_hyperlink_get_type(), nullptr));
        reinterpret_cast<QvHyperlink*>(d->hyperlink)->link = ATK_OBJECT(impl);
    }
    return ATK_HYPERLINK(g_object_ref(d->hyperlink));
}

void qv_link_hyperlink_impl_init(AtkHyperlinkImplIface* iface)
{
    iface->get_hyperlink = LinkHyperlink;
}

void qv_link_accessible_init(QvLinkAccessible* self)
{
    self->description = new LinkDescription;
}

void ReleaseHyperlink(LinkDescription* d)
{
    if (!d->hyperlink)
        return;
    reinterpret_cast<QvHyperlink*>(d->hyperlink)->link = nullptr;
    g_object_unref(d->hyperlink);
    d->hyperlink = nullptr;
}

void LinkDispose(GObject* object)
{
    ReleaseHyperlink(LinkOf(object));
    G_OBJECT_CLASS(qv_link_accessible_parent_class)->dispose(object);
}

void LinkFinalize(GObject* object)
{
    delete LinkOf(object);
    G_OBJECT_CLASS(qv_link_accessible_parent_class)->finalize(object);
}

void qv_link_accessible_class_init(QvLinkAccessibleClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = LinkDispose;
    G_OBJECT_CLASS(klass)->finalize = LinkFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = LinkName;
    atk->initialize = LinkInitialize;
    atk->ref_state_set = LinkStates;
}

void ForgetLink(AtkObject* own)
{
    LinkDescription* d = LinkOf(own);
    d->window = nullptr;
    d->target = {};
}

// ---------------------------------------------------------------------------------------
// Its address: one anchor, the whole text

LinkDescription* HyperlinkOwner(AtkHyperlink* hyperlink)
{
    AtkObject* link = reinterpret_cast<QvHyperlink*>(hyperlink)->link;
    return link ? LinkOf(link) : nullptr;
}

gchar* HyperlinkUri(AtkHyperlink* hyperlink, gint i)
{
    LinkDescription* d = HyperlinkOwner(hyperlink);
    return i == 0 && d && d->window ? g_strdup(AddressOf(d).c_str()) : nullptr;
}

AtkObject* HyperlinkObject(AtkHyperlink* hyperlink, gint i)
{
    return i == 0 ? reinterpret_cast<QvHyperlink*>(hyperlink)->link : nullptr;
}

gint HyperlinkStart(AtkHyperlink*)
{
    return 0;
}

gint HyperlinkEnd(AtkHyperlink* hyperlink)
{
    LinkDescription* d = HyperlinkOwner(hyperlink);
    return d ? static_cast<gint>(g_utf8_strlen(TextOf(d).c_str(), -1)) : 0;
}

gboolean HyperlinkValid(AtkHyperlink* hyperlink)
{
    LinkDescription* d = HyperlinkOwner(hyperlink);
    return d && d->window;
}

gint HyperlinkAnchors(AtkHyperlink*)
{
    return 1;
}

void qv_hyperlink_init(QvHyperlink*) {}

void qv_hyperlink_class_init(QvHyperlinkClass* klass)
{
    AtkHyperlinkClass* link = ATK_HYPERLINK_CLASS(klass);
    link->get_uri = HyperlinkUri;
    link->get_object = HyperlinkObject;
    link->get_start_index = HyperlinkStart;
    link->get_end_index = HyperlinkEnd;
    link->is_valid = HyperlinkValid;
    link->get_n_anchors = HyperlinkAnchors;
}

} // namespace

void ExposeAsLink(wxWindow* link, AccessibleLinkTarget target)
{
    AtkObject* own = HandedOutAccessible(link);
    if (!own) {
        GtkWidget* widget = DrawingWidgetOf(link);
        own = ATK_OBJECT(g_object_new(qv_link_accessible_get_type(), "widget", widget, nullptr));
        atk_object_initialize(own, widget);
        HandOutAccessible(link, own, ForgetLink);
    }
    LinkDescription* d = LinkOf(own);
    d->window = link;
    d->target = std::move(target);
}

void LinkChanged(wxWindow* link)
{
    AtkObject* own = HandedOutAccessible(link);
    if (!own || !G_TYPE_CHECK_INSTANCE_TYPE(own, qv_link_accessible_get_type()))
        return;
    LinkDescription* d = LinkOf(own);
    // Only a name handed out can have been kept by a reader.
    if (!d->name.empty() && d->name != TextOf(d))
        g_object_notify(G_OBJECT(own), "accessible-name");
    bool visited = d->target.visited && d->target.visited();
    if (visited != d->visited) {
        d->visited = visited;
        atk_object_notify_state_change(own, ATK_STATE_VISITED, visited);
    }
}
