// A companion library that lacks entry points: the loaders must refuse it.
extern "C" {
// Nine stubs with fixed results. The export set's TamixSetOption and the render set's
// TamixDocReserved are not defined here, so neither set can be loaded whole.
__attribute__((visibility("default"))) int TamixCreate(void) { return 1; }
__attribute__((visibility("default"))) int TamixAddImage(int, const char*) { return 0; }
__attribute__((visibility("default"))) int TamixSave(int) { return 0; }
__attribute__((visibility("default"))) int TamixRelease(int) { return 0; }
// Returns a handle as a real open would, so a loader's refusal rests only on the entry points that
// are not defined.
__attribute__((visibility("default"))) int TamixOpenDocument(const char*, int, int) { return 1; }
__attribute__((visibility("default"))) int TamixGetPageCount(int) { return 0; }
__attribute__((visibility("default"))) int TamixSetDocOption(int, int, const char*, int, void*) { return 0; }
__attribute__((visibility("default"))) int TamixSavePage(int, int, const char*) { return 0; }
__attribute__((visibility("default"))) int TamixCloseDocument(int) { return 0; }
}
