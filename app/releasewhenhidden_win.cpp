#include "app/releasewhenhidden.h"

// Nothing more is given back by hand here: the heap trim is glibc's, and the walk over the
// driver's mappings reads Linux's description of them. The hidden window still gives its
// scene graph and graphics context back.
void ReleaseWhenHidden::trimHeap() { }

void ReleaseWhenHidden::releaseDriverCode() { }
