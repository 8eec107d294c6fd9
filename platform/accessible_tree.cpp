#include "platform/accessible_tree.h"

#include <algorithm>
#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#include "platform/accessible_own.h"

// The rows a reader is told of are the items shown: those whose parents are all expanded.
// The tree manages its descendants, as the toolkit's tree views do: a reader asks for its
// rows as it needs them and is told of no row coming or going (the bridge to the bus would
// not pass that on), only of the states that change. The rows are taken afresh as the tree
// tells of its changes, so that every answer in between agrees with every other. Items are
// known by their ids, which the tree reuses only after it has said that the item is gone.

namespace {

struct TreeDescription;

// Hears the tree's own events and passes them on to the reader. Being a handler of its
// own, it is unbound from the tree when it is deleted.
class TreeWatcher : public wxEvtHandler {
public:
    explicit TreeWatcher(TreeDescription* d)
        : m_d(d)
    {
    }
    void OnChange(wxEvent& event);
    void OnDelete(wxTreeEvent& event);

private:
    TreeDescription* m_d;
};

struct TreeDescription {
    wxTreeCtrl* tree = nullptr; // null once the tree has gone
    std::unique_ptr<TreeWatcher> watcher;
    std::vector<void*> rows;              // the rows shown, as last taken
    std::unordered_map<void*, int> rowOf; // an item's place in rows
    std::map<void*, AtkObject*> cells;    // made when first needed, dropped as items go
    void* selected = nullptr;             // as the reader was told
    void* focused = nullptr;              // the row the keys are on, while the tree has the focus
    bool hasFocus = false;
    bool syncDue = false;                 // items went while the tree was in the middle of a change
};

struct QvTreeAccessible {
    GtkWidgetAccessible parent;
    TreeDescription* description;
};
struct QvTreeAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

struct QvTreeCell {
    AtkObject parent;
    AtkObject* tree; // not held: the tree holds its cells and lets them go as they go
    void* item;
    bool expanded; // as the reader was told
    gchar* text;
};
struct QvTreeCellClass {
    AtkObjectClass parent_class;
};

void qv_tree_table_init(AtkTableIface* iface);
void qv_tree_selection_init(AtkSelectionIface* iface);
void qv_tree_cell_component_init(AtkComponentIface* iface);
void qv_tree_cell_action_init(AtkActionIface* iface);

G_DEFINE_TYPE_WITH_CODE(QvTreeAccessible, qv_tree_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE, qv_tree_table_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_SELECTION, qv_tree_selection_init))
G_DEFINE_TYPE_WITH_CODE(QvTreeCell, qv_tree_cell, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, qv_tree_cell_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, qv_tree_cell_action_init))

TreeDescription* TreeOf(gpointer object)
{
    return reinterpret_cast<QvTreeAccessible*>(object)->description;
}

QvTreeCell* CellOf(gpointer object)
{
    return reinterpret_cast<QvTreeCell*>(object);
}

wxTreeItemId Id(void* item)
{
    return wxTreeItemId(item);
}

// Expanded, as a reader understands it: showing the items it holds.
bool ShowsExpanded(const wxTreeCtrl* tree, const wxTreeItemId& item)
{
    return tree->ItemHasChildren(item) && tree->IsExpanded(item);
}

// ---------------------------------------------------------------------------------------
// The rows

void AddShown(const wxTreeCtrl* tree, const wxTreeItemId& parent, std::vector<void*>& rows)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk(); item = tree->GetNextChild(parent, cookie)) {
        rows.push_back(item.GetID());
        if (tree->IsExpanded(item))
            AddShown(tree, item, rows);
    }
}

std::vector<void*> ShownRows(const wxTreeCtrl* tree)
{
    std::vector<void*> rows;
    wxTreeItemId root = tree->GetRootItem();
    if (!root.IsOk())
        return rows;
    // A hidden root is no row, yet its children always show.
    if (tree->HasFlag(wxTR_HIDE_ROOT)) {
        AddShown(tree, root, rows);
    } else {
        rows.push_back(root.GetID());
        if (tree->IsExpanded(root))
            AddShown(tree, root, rows);
    }
    return rows;
}

void SetRows(TreeDescription* d, std::vector<void*> rows)
{
    d->rows = std::move(rows);
    d->rowOf.clear();
    for (size_t i = 0; i < d->rows.size(); ++i)
        d->rowOf[d->rows[i]] = static_cast<int>(i);
}

int RowOf(const TreeDescription* d, void* item)
{
    auto it = d->rowOf.find(item);
    return it == d->rowOf.end() ? -1 : it->second;
}

int RowCount(const TreeDescription* d)
{
    return d && d->tree ? static_cast<int>(d->rows.size()) : 0;
}

AtkObject* CellFor(AtkObject* object, void* item)
{
    TreeDescription* d = TreeOf(object);
    AtkObject*& cell = d->cells[item];
    if (!cell) {
        auto* c = CellOf(g_object_new(qv_tree_cell_get_type(), nullptr));
        c->tree = object;
        c->item = item;
        c->expanded = d->tree && ShowsExpanded(d->tree, Id(item));
        cell = ATK_OBJECT(c);
        cell->role = ATK_ROLE_TABLE_CELL;
    }
    return cell;
}

// Or null. Not referenced.
AtkObject* CellAtRow(AtkObject* object, int row)
{
    TreeDescription* d = TreeOf(object);
    if (row < 0 || row >= RowCount(d))
        return nullptr;
    return CellFor(object, d->rows[row]);
}

AtkObject* KnownCell(TreeDescription* d, void* item)
{
    auto it = d->cells.find(item);
    return it == d->cells.end() ? nullptr : it->second;
}

// The selected item, or null.
void* SelectedItem(const wxTreeCtrl* tree)
{
    if (tree->HasFlag(wxTR_MULTIPLE)) {
        wxArrayTreeItemIds all;
        return tree->GetSelections(all) > 0 ? all[0].GetID() : nullptr;
    }
    // The row the keys are on, which stays after the selection is taken away.
    wxTreeItemId item = tree->GetSelection();
    return item.IsOk() && tree->IsSelected(item) ? item.GetID() : nullptr;
}


// The row the keys are on while the tree has the focus, or null.
void* FocusedItem(const TreeDescription* d)
{
    if (!d->tree || !d->hasFocus)
        return nullptr;
    void* item = d->tree->GetFocusedItem().GetID();
    return RowOf(d, item) >= 0 ? item : nullptr;
}

// ---------------------------------------------------------------------------------------
// Telling the reader

void AnnounceExpansions(TreeDescription* d)
{
    for (auto& [item, cell] : d->cells) {
        bool expanded = ShowsExpanded(d->tree, Id(item));
        if (expanded != CellOf(cell)->expanded) {
            CellOf(cell)->expanded = expanded;
            atk_object_notify_state_change(cell, ATK_STATE_EXPANDED, expanded);
        }
    }
}

void AnnounceSelection(AtkObject* object, TreeDescription* d)
{
    void* selected = SelectedItem(d->tree);
    if (selected == d->selected)
        return;
    if (AtkObject* old = d->selected ? KnownCell(d, d->selected) : nullptr)
        atk_object_notify_state_change(old, ATK_STATE_SELECTED, FALSE);
    d->selected = selected;
    if (selected)
        atk_object_notify_state_change(CellFor(object, selected), ATK_STATE_SELECTED, TRUE);
    g_signal_emit_by_name(object, "selection-changed");
}

// As the toolkit's tree views do: the row the keys are on is the tree's active descendant,
// and the one focused object.
void AnnounceFocus(AtkObject* object, TreeDescription* d)
{
    void* focused = FocusedItem(d);
    if (focused == d->focused)
        return;
    if (AtkObject* old = d->focused ? KnownCell(d, d->focused) : nullptr)
        atk_object_notify_state_change(old, ATK_STATE_FOCUSED, FALSE);
    d->focused = focused;
    if (focused) {
        AtkObject* cell = CellFor(object, focused);
        g_signal_emit_by_name(object, "active-descendant-changed", cell);
        atk_object_notify_state_change(cell, ATK_STATE_FOCUSED, TRUE);
    }
}

AtkObject* OwnOf(TreeDescription* d)
{
    return d->tree ? HandedOutAccessible(d->tree) : nullptr;
}

void Announce(TreeDescription* d)
{
    AtkObject* object = OwnOf(d);
    if (!object)
        return;
    d->syncDue = false;
    AnnounceExpansions(d);
    SetRows(d, ShownRows(d->tree));
    AnnounceSelection(object, d);
    AnnounceFocus(object, d);
}

// An item is going (its children are told of one by one): the tree is in the middle of a
// change, so it is only taken out of the rows, and the rest is looked at once the change is
// done.
void Drop(TreeDescription* d, void* item)
{
    if (!OwnOf(d))
        return;
    int row = RowOf(d, item);
    if (row >= 0) {
        std::vector<void*> rows = std::move(d->rows);
        rows.erase(rows.begin() + row);
        SetRows(d, std::move(rows));
    }
    if (auto it = d->cells.find(item); it != d->cells.end()) {
        AtkObject* cell = it->second;
        d->cells.erase(it);
        CellOf(cell)->item = nullptr;
        atk_object_notify_state_change(cell, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(cell);
    }
    if (d->selected == item)
        d->selected = nullptr;
    if (d->focused == item)
        d->focused = nullptr;
    if (!d->syncDue) {
        d->syncDue = true;
        d->watcher->CallAfter([d] { Announce(d); });
    }
}

void TreeWatcher::OnChange(wxEvent& event)
{
    event.Skip();
    if (event.GetEventType() == wxEVT_SET_FOCUS)
        m_d->hasFocus = true;
    else if (event.GetEventType() == wxEVT_KILL_FOCUS)
        m_d->hasFocus = false;
    Announce(m_d);
}

void TreeWatcher::OnDelete(wxTreeEvent& event)
{
    event.Skip();
    Drop(m_d, event.GetItem().GetID());
}

void ReleaseCells(TreeDescription* d)
{
    for (auto& [item, cell] : d->cells) {
        CellOf(cell)->item = nullptr;
        CellOf(cell)->tree = nullptr;
        g_object_unref(cell);
    }
    d->cells.clear();
}

void ForgetTree(AtkObject* own)
{
    TreeDescription* d = TreeOf(own);
    d->watcher.reset();
    d->tree = nullptr;
    ReleaseCells(d);
    SetRows(d, {});
    d->selected = d->focused = nullptr;
}

// ---------------------------------------------------------------------------------------
// The tree

gint TreeChildCount(AtkObject* object)
{
    return RowCount(TreeOf(object));
}

AtkObject* TreeChild(AtkObject* object, gint i)
{
    AtkObject* cell = CellAtRow(object, i);
    return cell ? ATK_OBJECT(g_object_ref(cell)) : nullptr;
}

AtkStateSet* TreeStates(AtkObject* object)
{
    // Rows show and go as folders are expanded: the reader asks for them each time.
    AtkStateSet* set = ATK_OBJECT_CLASS(qv_tree_accessible_parent_class)->ref_state_set(object);
    atk_state_set_add_state(set, ATK_STATE_MANAGES_DESCENDANTS);
    return set;
}

void TreeInitialize(AtkObject* object, gpointer data)
{
    ATK_OBJECT_CLASS(qv_tree_accessible_parent_class)->initialize(object, data);
    object->role = ATK_ROLE_TREE_TABLE;
}

bool RowSelected(AtkObject* object, gint row)
{
    TreeDescription* d = TreeOf(object);
    return row >= 0 && row < RowCount(d) && d->tree->IsSelected(Id(d->rows[row]));
}

// One column: a row and its cell are one.
AtkObject* TableAt(AtkTable* table, gint row, gint column)
{
    AtkObject* cell = column == 0 ? CellAtRow(ATK_OBJECT(table), row) : nullptr;
    return cell ? ATK_OBJECT(g_object_ref(cell)) : nullptr;
}

gint TableIndexAt(AtkTable* table, gint row, gint column)
{
    return column == 0 && row >= 0 && row < RowCount(TreeOf(table)) ? row : -1;
}

gint TableColumnOf(AtkTable* table, gint index)
{
    return index >= 0 && index < RowCount(TreeOf(table)) ? 0 : -1;
}

gint TableRowOf(AtkTable* table, gint index)
{
    return index >= 0 && index < RowCount(TreeOf(table)) ? index : -1;
}

gint TableColumns(AtkTable*)
{
    return 1;
}

gint TableRows(AtkTable* table)
{
    return RowCount(TreeOf(table));
}

gboolean TableRowSelected(AtkTable* table, gint row)
{
    return RowSelected(ATK_OBJECT(table), row);
}

gboolean TableCellSelected(AtkTable* table, gint row, gint column)
{
    return column == 0 && RowSelected(ATK_OBJECT(table), row);
}

gint TableSelectedRows(AtkTable* table, gint** selected)
{
    std::vector<gint> rows;
    for (gint row = 0, count = RowCount(TreeOf(table)); row < count; ++row)
        if (RowSelected(ATK_OBJECT(table), row))
            rows.push_back(row);
    return HandOutRows(rows, selected);
}

void qv_tree_table_init(AtkTableIface* iface)
{
    iface->ref_at = TableAt;
    iface->get_index_at = TableIndexAt;
    iface->get_column_at_index = TableColumnOf;
    iface->get_row_at_index = TableRowOf;
    iface->get_n_columns = TableColumns;
    iface->get_n_rows = TableRows;
    iface->is_row_selected = TableRowSelected;
    iface->is_selected = TableCellSelected;
    iface->get_selected_rows = TableSelectedRows;
}

// The reader may choose a row, as a click on it would.
gboolean SelectionAdd(AtkSelection* selection, gint i)
{
    TreeDescription* d = TreeOf(selection);
    if (i < 0 || i >= RowCount(d))
        return FALSE;
    d->tree->SelectItem(Id(d->rows[i]));
    Announce(d);
    return TRUE;
}

gboolean SelectionClear(AtkSelection* selection)
{
    TreeDescription* d = TreeOf(selection);
    if (!d->tree)
        return FALSE;
    if (d->tree->HasFlag(wxTR_MULTIPLE))
        d->tree->UnselectAll();
    else
        d->tree->Unselect();
    Announce(d);
    return TRUE;
}

gint SelectionCount(AtkSelection* selection)
{
    return TableSelectedRows(ATK_TABLE(selection), nullptr);
}

AtkObject* SelectionRef(AtkSelection* selection, gint i)
{
    gint* rows = nullptr;
    gint count = TableSelectedRows(ATK_TABLE(selection), &rows);
    AtkObject* cell = i >= 0 && i < count ? TreeChild(ATK_OBJECT(selection), rows[i]) : nullptr;
    g_free(rows);
    return cell;
}

gboolean SelectionHas(AtkSelection* selection, gint i)
{
    return RowSelected(ATK_OBJECT(selection), i);
}

gboolean SelectionRemove(AtkSelection* selection, gint i)
{
    return i == 0 && SelectionCount(selection) > 0 && SelectionClear(selection);
}

void qv_tree_selection_init(AtkSelectionIface* iface)
{
    iface->add_selection = SelectionAdd;
    iface->clear_selection = SelectionClear;
    iface->get_selection_count = SelectionCount;
    iface->ref_selection = SelectionRef;
    iface->is_child_selected = SelectionHas;
    iface->remove_selection = SelectionRemove;
}

void qv_tree_accessible_init(QvTreeAccessible* self)
{
    self->description = new TreeDescription;
}

void TreeDispose(GObject* object)
{
    ForgetTree(ATK_OBJECT(object));
    G_OBJECT_CLASS(qv_tree_accessible_parent_class)->dispose(object);
}

void TreeFinalize(GObject* object)
{
    delete TreeOf(object);
    G_OBJECT_CLASS(qv_tree_accessible_parent_class)->finalize(object);
}

void qv_tree_accessible_class_init(QvTreeAccessibleClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = TreeDispose;
    G_OBJECT_CLASS(klass)->finalize = TreeFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = TreeInitialize;
    atk->get_n_children = TreeChildCount;
    atk->ref_child = TreeChild;
    atk->ref_state_set = TreeStates;
}

// ---------------------------------------------------------------------------------------
// An item

// Its tree and its item, or false when either has gone.
bool CellPlace(gpointer object, TreeDescription*& d, wxTreeItemId& item)
{
    QvTreeCell* cell = CellOf(object);
    if (!cell->tree || !cell->item)
        return false;
    d = TreeOf(cell->tree);
    if (!d->tree)
        return false;
    item = Id(cell->item);
    return true;
}

const gchar* CellName(AtkObject* object)
{
    QvTreeCell* cell = CellOf(object);
    TreeDescription* d = nullptr;
    wxTreeItemId item;
    g_free(cell->text);
    cell->text = g_strdup(CellPlace(object, d, item) ? d->tree->GetItemText(item).utf8_str().data() : "");
    return cell->text;
}

AtkObject* CellParent(AtkObject* object)
{
    return CellOf(object)->tree;
}

gint CellIndex(AtkObject* object)
{
    TreeDescription* d = nullptr;
    wxTreeItemId item;
    return CellPlace(object, d, item) ? RowOf(d, item.GetID()) : -1;
}

// Where the row is drawn, in the tree's own coordinates; false when it is scrolled away.
bool RowRect(TreeDescription* d, const wxTreeItemId& item, wxRect& rect)
{
    return d->tree->GetBoundingRect(item, rect) && rect.Intersects(wxRect(d->tree->GetClientSize()));
}

AtkStateSet* CellStates(AtkObject* object)
{
    AtkStateSet* set = atk_state_set_new();
    TreeDescription* d = nullptr;
    wxTreeItemId item;
    if (!CellPlace(object, d, item)) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    for (AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SELECTABLE,
                               ATK_STATE_FOCUSABLE, ATK_STATE_TRANSIENT, ATK_STATE_SINGLE_LINE})
        atk_state_set_add_state(set, state);
    wxRect rect;
    if (RowOf(d, item.GetID()) >= 0 && d->tree->IsShownOnScreen() && RowRect(d, item, rect))
        atk_state_set_add_state(set, ATK_STATE_SHOWING);
    if (d->tree->ItemHasChildren(item))
        atk_state_set_add_state(set, ATK_STATE_EXPANDABLE);
    if (ShowsExpanded(d->tree, item))
        atk_state_set_add_state(set, ATK_STATE_EXPANDED);
    if (d->tree->IsSelected(item))
        atk_state_set_add_state(set, ATK_STATE_SELECTED);
    if (FocusedItem(d) == item.GetID())
        atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    return set;
}

// An item stands under the item it belongs to, as the toolkit's tree views tell it.
AtkRelationSet* CellRelations(AtkObject* object)
{
    AtkRelationSet* set = atk_relation_set_new();
    TreeDescription* d = nullptr;
    wxTreeItemId item;
    if (!CellPlace(object, d, item))
        return set;
    wxTreeItemId parent = d->tree->GetItemParent(item);
    if (parent.IsOk() && RowOf(d, parent.GetID()) >= 0) {
        AtkObject* target = CellFor(CellOf(object)->tree, parent.GetID());
        AtkRelation* relation = atk_relation_new(&target, 1, ATK_RELATION_NODE_CHILD_OF);
        atk_relation_set_add(set, relation);
        g_object_unref(relation);
    }
    return set;
}

void qv_tree_cell_init(QvTreeCell*) {}

void CellFinalize(GObject* object)
{
    g_free(CellOf(object)->text);
    G_OBJECT_CLASS(qv_tree_cell_parent_class)->finalize(object);
}

void qv_tree_cell_class_init(QvTreeCellClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = CellFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = CellName;
    atk->get_parent = CellParent;
    atk->get_index_in_parent = CellIndex;
    atk->ref_state_set = CellStates;
    atk->ref_relation_set = CellRelations;
}

void CellExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords)
{
    *x = *y = *width = *height = 0;
    TreeDescription* d = nullptr;
    wxTreeItemId item;
    wxRect rect;
    if (!CellPlace(component, d, item) || !d->tree->GetBoundingRect(item, rect))
        return;
    wxPoint at = rect.GetPosition();
    if (coords != ATK_XY_PARENT) {
        at = d->tree->ClientToScreen(at);
        if (coords == ATK_XY_WINDOW)
            at -= wxGetTopLevelParent(d->tree)->GetScreenPosition();
    }
    *x = at.x;
    *y = at.y;
    *width = rect.width;
    *height = rect.height;
}

void qv_tree_cell_component_init(AtkComponentIface* iface)
{
    iface->get_extents = CellExtents;
}

gint CellActionCount(AtkAction* action)
{
    TreeDescription* d = nullptr;
    wxTreeItemId item;
    return CellPlace(action, d, item) && d->tree->ItemHasChildren(item) ? 1 : 0;
}

const gchar* CellActionName(AtkAction* action, gint i)
{
    return i == 0 && CellActionCount(action) == 1 ? "expand or contract" : nullptr;
}

gboolean ToggleLater(gpointer data)
{
    TreeDescription* d = nullptr;
    wxTreeItemId item;
    if (CellPlace(data, d, item) && d->tree->ItemHasChildren(item))
        d->tree->Toggle(item);
    g_object_unref(data);
    return G_SOURCE_REMOVE;
}

gboolean CellDoAction(AtkAction* action, gint i)
{
    if (i != 0 || CellActionCount(action) != 1)
        return FALSE;
    // The request is answered first: expanding reads the folder.
    g_idle_add(ToggleLater, g_object_ref(action));
    return TRUE;
}

void qv_tree_cell_action_init(AtkActionIface* iface)
{
    iface->do_action = CellDoAction;
    iface->get_n_actions = CellActionCount;
    iface->get_name = CellActionName;
}

} // namespace

void ExposeAsTree(wxTreeCtrl* tree)
{
    AtkObject* own = HandedOutAccessible(tree);
    if (!own) {
        GtkWidget* widget = DrawingWidgetOf(tree);
        own = ATK_OBJECT(g_object_new(qv_tree_accessible_get_type(), "widget", widget, nullptr));
        atk_object_initialize(own, widget);
        HandOutAccessible(tree, own, ForgetTree);
    }
    ForgetTree(own);
    TreeDescription* d = TreeOf(own);
    d->tree = tree;
    d->hasFocus = gtk_widget_has_focus(DrawingWidgetOf(tree));
    SetRows(d, ShownRows(tree));
    d->selected = SelectedItem(tree);
    d->focused = FocusedItem(d);
    d->watcher = std::make_unique<TreeWatcher>(d);
    TreeWatcher* watcher = d->watcher.get();
    for (wxEventType type : {wxEVT_TREE_SEL_CHANGED, wxEVT_TREE_ITEM_EXPANDED, wxEVT_TREE_ITEM_COLLAPSED})
        tree->Bind(wxEventTypeTag<wxTreeEvent>(type), &TreeWatcher::OnChange, watcher);
    tree->Bind(wxEVT_SET_FOCUS, &TreeWatcher::OnChange, watcher);
    tree->Bind(wxEVT_KILL_FOCUS, &TreeWatcher::OnChange, watcher);
    tree->Bind(wxEVT_TREE_DELETE_ITEM, &TreeWatcher::OnDelete, watcher);
}
