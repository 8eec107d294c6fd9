#pragma once
// What a screen reader learns of a tree control.
class wxTreeCtrl;

// The toolkit draws its tree control itself, as one unnamed panel. Exposed, it is read as
// the toolkit's own tree views are: a tree table whose rows shown are items named by their
// texts, with their expandable, expanded, selected and focused states, each under the item
// it belongs to; the reader is told as the selection and the keyboard's row move and as
// rows are expanded or collapsed. The control calls StopExposing as it goes, before its
// items do.
void ExposeAsTree(wxTreeCtrl* tree);
