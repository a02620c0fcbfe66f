#pragma once

namespace shapetrace {

// Qt keeps its image plugins (and the loaders that find them) as objects
// that live until the process ends, tied to the thread that first used
// them. Made on a thread that then ends (a Python or Dask worker thread),
// they refer to that thread's freed bookkeeping when they are destroyed at
// exit, and the process aborts there. This makes them once, on a thread of
// their own that stays until the process ends; every picture read and
// write calls it first. Cheap after the first call.
void PrepareImagePlugins();

}  // namespace shapetrace
