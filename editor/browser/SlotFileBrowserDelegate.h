#pragma once

// SlotFileBrowser::Delegate is declared with the browser view itself.
#include "editor/browser/SlotFileBrowser.h"
