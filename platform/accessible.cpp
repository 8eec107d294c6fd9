#include "platform/accessible.h"

#include "platform/accessible_own.h"

#include <algorithm>
#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <wx/control.h>
#include <wx/window.h>

// An owner-drawn control is a plain drawing area to the toolkit, which describes it as an
// unnamed panel. Its own description (a push button, a table of cells) is an accessible
// object of ours that the control's widget hands out in place of the toolkit's.

namespace {

// What the program tells of one control, kept with its accessible object.
struct Description {
    wxWindow* window = nullptr; // null once the control has gone
    std::function<void()> press;
    std::unique_ptr<AccessibleTableModel> model;
    std::string name;                // the text last handed out as the name
    std::map<int, std::string> titles; // column titles last handed out
    std::map<int, AtkObject*> cells;  // the table's cells, made when first asked for
    std::set<int> changedCells;       // cells whose change is still to be told
    guint announceSource = 0;         // the idle call that tells them
};

struct QvButtonAccessible {
    GtkWidgetAccessible parent;
    Description* description;
};
struct QvButtonAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

struct QvTableAccessible {
    GtkWidgetAccessible parent;
    Description* description;
};
struct QvTableAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

struct QvCellAccessible {
    AtkObject parent;
    AtkObject* table; // not held: the table holds its cells and lets them go when it goes
    int index;
    gchar* text;
};
struct QvCellAccessibleClass {
    AtkObjectClass parent_class;
};

void qv_button_action_init(AtkActionIface* iface);
void qv_table_iface_init(AtkTableIface* iface);

G_DEFINE_TYPE_WITH_CODE(QvButtonAccessible, qv_button_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, qv_button_action_init))
G_DEFINE_TYPE_WITH_CODE(QvTableAccessible, qv_table_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE, qv_table_iface_init))
G_DEFINE_TYPE(QvCellAccessible, qv_cell_accessible, ATK_TYPE_OBJECT)

Description* DescriptionOf(gpointer object)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(object, qv_button_accessible_get_type()))
        return static_cast<QvButtonAccessible*>(object)->description;
    if (G_TYPE_CHECK_INSTANCE_TYPE(object, qv_table_accessible_get_type()))
        return static_cast<QvTableAccessible*>(object)->description;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// The push button

int ColumnCount(const Description* d);

// The name an object of ours reads as drawn: a button's caption, a table's first heading.
std::string DrawnName(AtkObject* object)
{
    Description* d = DescriptionOf(object);
    if (!d || !d->window)
        return {};
    if (G_TYPE_CHECK_INSTANCE_TYPE(object, qv_table_accessible_get_type()))
        return ColumnCount(d) > 0 ? d->model->ColumnTitle(0).utf8_string() : std::string();
    return wxControl::RemoveMnemonics(d->window->GetLabel()).utf8_string();
}

// A name given to the object (a label's) stands; otherwise it reads as drawn.
const gchar* OwnName(AtkObject* object, gpointer parentClass)
{
    if (const gchar* given = ATK_OBJECT_CLASS(parentClass)->get_name(object))
        return given;
    Description* d = DescriptionOf(object);
    d->name = DrawnName(object);
    return d->name.c_str();
}

const gchar* ButtonName(AtkObject* object)
{
    return OwnName(object, qv_button_accessible_parent_class);
}

void ButtonInitialize(AtkObject* object, gpointer data)
{
    ATK_OBJECT_CLASS(qv_button_accessible_parent_class)->initialize(object, data);
    object->role = ATK_ROLE_PUSH_BUTTON;
}

AtkRelationSet* ButtonRelations(AtkObject* object)
{
    // The toolkit takes a text made just before a control for its label; a button is
    // named by its own caption, never by the status text that happens to precede it.
    AtkRelationSet* set = ATK_OBJECT_CLASS(qv_button_accessible_parent_class)->ref_relation_set(object);
    if (AtkRelation* label = atk_relation_set_get_relation_by_type(set, ATK_RELATION_LABELLED_BY))
        atk_relation_set_remove(set, label);
    return set;
}

std::function<void()> ButtonPress(AtkObject* object)
{
    return DescriptionOf(object)->press;
}

void qv_button_action_init(AtkActionIface* iface)
{
    InitClickAction<ButtonPress>(iface);
}

void qv_button_accessible_init(QvButtonAccessible* self)
{
    self->description = new Description;
}

void ButtonFinalize(GObject* object)
{
    delete reinterpret_cast<QvButtonAccessible*>(object)->description;
    G_OBJECT_CLASS(qv_button_accessible_parent_class)->finalize(object);
}

void qv_button_accessible_class_init(QvButtonAccessibleClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = ButtonFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = ButtonName;
    atk->initialize = ButtonInitialize;
    atk->ref_relation_set = ButtonRelations;
}

// ---------------------------------------------------------------------------------------
// The table and its cells

int ColumnCount(const Description* d)
{
    return d && d->model ? std::max(0, d->model->ColumnCount()) : 0;
}

int RowCount(const Description* d)
{
    return d && d->model ? std::max(0, d->model->RowCount()) : 0;
}

AtkObject* NewCell(AtkObject* table, int index)
{
    auto* cell = static_cast<QvCellAccessible*>(g_object_new(qv_cell_accessible_get_type(), nullptr));
    cell->table = table;
    cell->index = index;
    ATK_OBJECT(cell)->role = ATK_ROLE_TABLE_CELL;
    return ATK_OBJECT(cell);
}

gint TableChildCount(AtkObject* object)
{
    Description* d = DescriptionOf(object);
    return RowCount(d) * ColumnCount(d);
}

AtkObject* TableChild(AtkObject* object, gint i)
{
    if (i < 0 || i >= TableChildCount(object))
        return nullptr;
    AtkObject*& cell = DescriptionOf(object)->cells[i];
    if (!cell)
        cell = NewCell(object, i);
    return ATK_OBJECT(g_object_ref(cell));
}

AtkStateSet* TableStates(AtkObject* object)
{
    // Rows come and go as files are added and removed: the reader asks for them each
    // time instead of keeping a copy.
    AtkStateSet* set = ATK_OBJECT_CLASS(qv_table_accessible_parent_class)->ref_state_set(object);
    atk_state_set_add_state(set, ATK_STATE_MANAGES_DESCENDANTS);
    return set;
}

const gchar* TableName(AtkObject* object)
{
    return OwnName(object, qv_table_accessible_parent_class);
}

void TableInitialize(AtkObject* object, gpointer data)
{
    ATK_OBJECT_CLASS(qv_table_accessible_parent_class)->initialize(object, data);
    object->role = ATK_ROLE_TABLE;
}

AtkObject* TableAt(AtkTable* table, gint row, gint column)
{
    Description* d = DescriptionOf(table);
    if (row < 0 || column < 0 || row >= RowCount(d) || column >= ColumnCount(d))
        return nullptr;
    return TableChild(ATK_OBJECT(table), row * ColumnCount(d) + column);
}

gint TableIndexAt(AtkTable* table, gint row, gint column)
{
    Description* d = DescriptionOf(table);
    if (row < 0 || column < 0 || row >= RowCount(d) || column >= ColumnCount(d))
        return -1;
    return row * ColumnCount(d) + column;
}

gint TableColumnOf(AtkTable* table, gint index)
{
    int columns = ColumnCount(DescriptionOf(table));
    return columns > 0 && index >= 0 ? index % columns : -1;
}

gint TableRowOf(AtkTable* table, gint index)
{
    int columns = ColumnCount(DescriptionOf(table));
    return columns > 0 && index >= 0 ? index / columns : -1;
}

gint TableColumns(AtkTable* table)
{
    return ColumnCount(DescriptionOf(table));
}

gint TableRows(AtkTable* table)
{
    return RowCount(DescriptionOf(table));
}

const gchar* TableColumnTitle(AtkTable* table, gint column)
{
    Description* d = DescriptionOf(table);
    if (column < 0 || column >= ColumnCount(d))
        return nullptr;
    std::string& title = d->titles[column];
    title = d->model->ColumnTitle(column).utf8_string();
    return title.c_str();
}

gboolean TableRowSelected(AtkTable* table, gint row)
{
    Description* d = DescriptionOf(table);
    return row >= 0 && row < RowCount(d) && d->model->IsRowSelected(row);
}

gboolean TableCellSelected(AtkTable* table, gint row, gint)
{
    return TableRowSelected(table, row);
}

gint TableSelectedRows(AtkTable* table, gint** selected)
{
    std::vector<gint> rows;
    for (gint row = 0, count = RowCount(DescriptionOf(table)); row < count; ++row)
        if (TableRowSelected(table, row))
            rows.push_back(row);
    return HandOutRows(rows, selected);
}

void qv_table_iface_init(AtkTableIface* iface)
{
    iface->ref_at = TableAt;
    iface->get_index_at = TableIndexAt;
    iface->get_column_at_index = TableColumnOf;
    iface->get_row_at_index = TableRowOf;
    iface->get_n_columns = TableColumns;
    iface->get_n_rows = TableRows;
    iface->get_column_description = TableColumnTitle;
    iface->is_row_selected = TableRowSelected;
    iface->is_selected = TableCellSelected;
    iface->get_selected_rows = TableSelectedRows;
}

void qv_table_accessible_init(QvTableAccessible* self)
{
    self->description = new Description;
}

void ReleaseCells(Description* d)
{
    for (auto& [index, cell] : d->cells) {
        reinterpret_cast<QvCellAccessible*>(cell)->table = nullptr;
        g_object_unref(cell);
    }
    d->cells.clear();
}

void TableDispose(GObject* object)
{
    Description* d = reinterpret_cast<QvTableAccessible*>(object)->description;
    if (d->announceSource)
        g_source_remove(d->announceSource);
    d->announceSource = 0;
    ReleaseCells(d);
    G_OBJECT_CLASS(qv_table_accessible_parent_class)->dispose(object);
}

void TableFinalize(GObject* object)
{
    delete reinterpret_cast<QvTableAccessible*>(object)->description;
    G_OBJECT_CLASS(qv_table_accessible_parent_class)->finalize(object);
}

void qv_table_accessible_class_init(QvTableAccessibleClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = TableDispose;
    G_OBJECT_CLASS(klass)->finalize = TableFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = TableInitialize;
    atk->get_name = TableName;
    atk->get_n_children = TableChildCount;
    atk->ref_child = TableChild;
    atk->ref_state_set = TableStates;
}

// Where a cell stands, or false when its table or its row has gone.
bool CellPlace(QvCellAccessible* cell, Description*& d, int& row, int& column)
{
    if (!cell->table)
        return false;
    d = DescriptionOf(cell->table);
    int columns = ColumnCount(d);
    if (columns == 0 || cell->index >= RowCount(d) * columns)
        return false;
    row = cell->index / columns;
    column = cell->index % columns;
    return true;
}

const gchar* CellName(AtkObject* object)
{
    auto* cell = reinterpret_cast<QvCellAccessible*>(object);
    Description* d = nullptr;
    int row = 0, column = 0;
    g_free(cell->text);
    cell->text = g_strdup(CellPlace(cell, d, row, column) ? d->model->CellText(row, column).utf8_str().data() : "");
    return cell->text;
}

AtkObject* CellParent(AtkObject* object)
{
    return reinterpret_cast<QvCellAccessible*>(object)->table;
}

gint CellIndex(AtkObject* object)
{
    return reinterpret_cast<QvCellAccessible*>(object)->index;
}

AtkStateSet* CellStates(AtkObject* object)
{
    auto* cell = reinterpret_cast<QvCellAccessible*>(object);
    AtkStateSet* set = atk_state_set_new();
    Description* d = nullptr;
    int row = 0, column = 0;
    if (!CellPlace(cell, d, row, column)) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    for (AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING,
                               ATK_STATE_SELECTABLE, ATK_STATE_TRANSIENT})
        atk_state_set_add_state(set, state);
    if (d->model->IsRowSelected(row))
        atk_state_set_add_state(set, ATK_STATE_SELECTED);
    return set;
}

void qv_cell_accessible_init(QvCellAccessible*) {}

void CellFinalize(GObject* object)
{
    g_free(reinterpret_cast<QvCellAccessible*>(object)->text);
    G_OBJECT_CLASS(qv_cell_accessible_parent_class)->finalize(object);
}

void qv_cell_accessible_class_init(QvCellAccessibleClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = CellFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = CellName;
    atk->get_parent = CellParent;
    atk->get_index_in_parent = CellIndex;
    atk->ref_state_set = CellStates;
}

// ---------------------------------------------------------------------------------------
// Handing our object out in place of the toolkit's

GQuark OwnQuark()
{
    static const GQuark quark = g_quark_from_static_string("quorvane-accessible");
    return quark;
}

using AccessibleGetter = AtkObject* (*)(GtkWidget*);

std::map<GType, AccessibleGetter>& ToolkitGetters()
{
    static std::map<GType, AccessibleGetter> getters;
    return getters;
}

AtkObject* OwnOrToolkitAccessible(GtkWidget* widget)
{
    if (auto* own = static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(widget), OwnQuark())))
        return own;
    for (GType type = G_TYPE_FROM_INSTANCE(widget); type; type = g_type_parent(type))
        if (auto it = ToolkitGetters().find(type); it != ToolkitGetters().end())
            return it->second(widget);
    return nullptr;
}

// The widget class asks us first; widgets without an object of ours get the toolkit's.
void RouteAccessiblesOf(GType type)
{
    auto* klass = GTK_WIDGET_CLASS(g_type_class_ref(type)); // kept for the program's life
    if (klass->get_accessible == OwnOrToolkitAccessible)
        return;
    ToolkitGetters()[type] = klass->get_accessible;
    klass->get_accessible = OwnOrToolkitAccessible;
}

AtkObject* OwnAccessibleOf(wxWindow* window)
{
    GtkWidget* widget = DrawingWidgetOf(window);
    return widget ? static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(widget), OwnQuark())) : nullptr;
}

void Forget(Description* d)
{
    d->window = nullptr;
    d->press = nullptr;
    d->model.reset();
}

// Objects made by the layer's other files say themselves how they let go.
GQuark ForgetQuark()
{
    static const GQuark quark = g_quark_from_static_string("quorvane-accessible-forget");
    return quark;
}

void ForgetOwn(AtkObject* own)
{
    if (Description* d = DescriptionOf(own))
        Forget(d);
    else if (auto forget = reinterpret_cast<ForgetControl>(g_object_get_qdata(G_OBJECT(own), ForgetQuark())))
        forget(own);
}

void OnWidgetDestroyed(GtkWidget* widget, gpointer)
{
    auto* own = static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(widget), OwnQuark()));
    if (!own)
        return;
    ForgetOwn(own);
    gtk_accessible_set_widget(GTK_ACCESSIBLE(own), nullptr);
}

void ReleaseOwn(gpointer object)
{
    gtk_accessible_set_widget(GTK_ACCESSIBLE(object), nullptr);
    g_object_unref(object);
}

Description* Attach(wxWindow* window, GType type)
{
    if (AtkObject* own = OwnAccessibleOf(window)) {
        Forget(DescriptionOf(own));
        DescriptionOf(own)->window = window;
        return DescriptionOf(own);
    }
    GtkWidget* widget = DrawingWidgetOf(window);
    auto* own = ATK_OBJECT(g_object_new(type, "widget", widget, nullptr));
    atk_object_initialize(own, widget);
    HandOutAccessible(window, own, nullptr);
    DescriptionOf(own)->window = window;
    return DescriptionOf(own);
}

// The widget a screen reader reads the label from.
GtkWidget* LabelWidgetOf(wxWindow* label)
{
    GtkWidget* widget = label->m_widget;
    if (GTK_IS_FRAME(widget)) {
        GtkWidget* title = gtk_frame_get_label_widget(GTK_FRAME(widget));
        if (title && GTK_IS_LABEL(title))
            return title;
    }
    return widget;
}

// The relation in both directions. The toolkit's own guess (a text ties itself to the
// next control that takes the focus, whichever that is) is only made where no relation
// has been given, so these stand.
void LabelBy(GtkWidget* target, wxWindow* label, const std::string& name)
{
    AtkObject* accessible = gtk_widget_get_accessible(target);
    AtkObject* labelAccessible = gtk_widget_get_accessible(LabelWidgetOf(label));
    atk_object_add_relationship(accessible, ATK_RELATION_LABELLED_BY, labelAccessible);
    atk_object_add_relationship(labelAccessible, ATK_RELATION_LABEL_FOR, accessible);
    atk_object_set_name(accessible, name.c_str());
}

// ---------------------------------------------------------------------------------------
// Changes told to the screen reader

// A reader keeps the names it has read: it hears of a new one only through this event.
void TellNameChange(AtkObject* object)
{
    g_object_notify(G_OBJECT(object), "accessible-name");
}

gboolean TellChangedCells(gpointer data)
{
    auto* table = static_cast<AtkObject*>(data);
    Description* d = DescriptionOf(table);
    d->announceSource = 0;
    std::set<int> changed;
    changed.swap(d->changedCells);
    for (int index : changed)
        if (AtkObject* cell = TableChild(table, index)) {
            TellNameChange(cell);
            g_object_unref(cell);
        }
    return G_SOURCE_REMOVE;
}

// ---------------------------------------------------------------------------------------
// Radio groups

GQuark LeftOutQuark()
{
    static const GQuark quark = g_quark_from_static_string("quorvane-left-out-of-group");
    return quark;
}

using RelationGetter = AtkRelationSet* (*)(AtkObject*);
RelationGetter g_toolkitRadioRelations = nullptr;

bool IsLeftOut(AtkObject* member)
{
    GtkWidget* widget = GTK_IS_ACCESSIBLE(member) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(member)) : nullptr;
    return widget && g_object_get_qdata(G_OBJECT(widget), LeftOutQuark());
}

// The toolkit counts every radio of the group among its members; a reader hears "1 of 3"
// where the page shows two.
AtkRelationSet* RadioRelations(AtkObject* object)
{
    AtkRelationSet* set = g_toolkitRadioRelations(object);
    AtkRelation* members = atk_relation_set_get_relation_by_type(set, ATK_RELATION_MEMBER_OF);
    if (!members)
        return set;
    GPtrArray* targets = atk_relation_get_target(members);
    std::vector<AtkObject*> shown;
    for (guint i = 0; i < targets->len; ++i)
        if (auto* member = static_cast<AtkObject*>(g_ptr_array_index(targets, i)); !IsLeftOut(member))
            shown.push_back(member);
    if (shown.size() == targets->len)
        return set;
    atk_relation_set_remove(set, members);
    if (!shown.empty()) {
        AtkRelation* group = atk_relation_new(shown.data(), static_cast<gint>(shown.size()), ATK_RELATION_MEMBER_OF);
        atk_relation_set_add(set, group);
        g_object_unref(group);
    }
    return set;
}

void CountRadiosLeftOut()
{
    auto* klass = ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_RADIO_BUTTON_ACCESSIBLE)); // kept for the program's life
    if (klass->ref_relation_set == RadioRelations)
        return;
    g_toolkitRadioRelations = klass->ref_relation_set;
    klass->ref_relation_set = RadioRelations;
}

} // namespace

void ExposeAsPushButton(wxWindow* button, std::function<void()> press)
{
    Attach(button, qv_button_accessible_get_type())->press = std::move(press);
}

void ExposeAsTable(wxWindow* list, std::unique_ptr<AccessibleTableModel> model)
{
    Attach(list, qv_table_accessible_get_type())->model = std::move(model);
}

void StopExposing(wxWindow* control)
{
    if (AtkObject* own = OwnAccessibleOf(control))
        ForgetOwn(own);
}

void NameByLabel(wxWindow* control, wxWindow* label)
{
    GtkWidget* target = control->m_widget;
    std::string name = wxControl::RemoveMnemonics(label->GetLabel()).utf8_string();
    LabelBy(target, label, name);
    // An editable drop-down takes the keys in its edit, where the reader then is.
    if (GTK_IS_COMBO_BOX(target) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(target)))
        if (GtkWidget* entry = gtk_bin_get_child(GTK_BIN(target)))
            LabelBy(entry, label, name);
}

// ---------------------------------------------------------------------------------------
// Between the layer's files

gint ClickActionCount(AtkAction*)
{
    return 1;
}

const gchar* ClickActionName(AtkAction*, gint i)
{
    return i == 0 ? "click" : nullptr;
}

namespace {

struct PendingClick {
    AtkObject* object; // held until the press is done
    PressOf pressOf;
};

gboolean PressPending(gpointer data)
{
    auto* click = static_cast<PendingClick*>(data);
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(click->object));
    std::function<void()> press = click->pressOf(click->object);
    if (press && widget && gtk_widget_is_sensitive(widget))
        press();
    g_object_unref(click->object);
    delete click;
    return G_SOURCE_REMOVE;
}

} // namespace

gboolean ClickLater(AtkAction* action, gint i, PressOf pressOf)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    if (i != 0 || !widget || !pressOf(ATK_OBJECT(action)) || !gtk_widget_is_sensitive(widget) ||
        !gtk_widget_is_visible(widget))
        return FALSE;
    g_idle_add(PressPending, new PendingClick{ATK_OBJECT(g_object_ref(action)), pressOf});
    return TRUE;
}

gint HandOutRows(const std::vector<gint>& rows, gint** selected)
{
    if (selected) {
        *selected = rows.empty() ? nullptr : g_new(gint, rows.size());
        if (!rows.empty())
            std::copy(rows.begin(), rows.end(), *selected);
    }
    return static_cast<gint>(rows.size());
}

GtkWidget* DrawingWidgetOf(wxWindow* control)
{
    return control->m_wxwindow ? control->m_wxwindow : control->m_widget;
}

void HandOutAccessible(wxWindow* control, AtkObject* own, ForgetControl forget)
{
    GtkWidget* widget = DrawingWidgetOf(control);
    RouteAccessiblesOf(G_TYPE_FROM_INSTANCE(widget));
    g_object_set_qdata(G_OBJECT(own), ForgetQuark(), reinterpret_cast<gpointer>(forget));
    g_object_set_qdata_full(G_OBJECT(widget), OwnQuark(), own, ReleaseOwn);
    g_signal_connect(widget, "destroy", G_CALLBACK(OnWidgetDestroyed), nullptr);
}

AtkObject* HandedOutAccessible(wxWindow* control)
{
    return OwnAccessibleOf(control);
}

void AnnounceNameChange(wxWindow* control)
{
    AtkObject* own = OwnAccessibleOf(control);
    if (!own || own->name) // a given name does not follow the drawing
        return;
    Description* d = DescriptionOf(own);
    std::string name = DrawnName(own);
    if (name == d->name)
        return;
    d->name = name;
    TellNameChange(own);
}

void AnnounceCellChange(wxWindow* list, int row, int column)
{
    AtkObject* own = OwnAccessibleOf(list);
    if (!own)
        return;
    Description* d = DescriptionOf(own);
    int columns = ColumnCount(d);
    if (row < 0 || row >= RowCount(d) || column < 0 || column >= columns)
        return;
    d->changedCells.insert(row * columns + column);
    // After the repaint: the reader hears what the screen has just shown. A run writes
    // its status cell as often as it likes; what was written before then is told once.
    if (!d->announceSource)
        d->announceSource = g_idle_add(TellChangedCells, own);
}

void LeaveOutOfGroup(wxWindow* radio)
{
    CountRadiosLeftOut();
    g_object_set_qdata(G_OBJECT(radio->m_widget), LeftOutQuark(), GINT_TO_POINTER(1));
}
