#pragma once

// SlotFileBrowser::Delegate is declared with the browser view itself.
#include "editor/SlotFileBrowser.h"
