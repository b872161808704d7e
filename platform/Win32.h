#pragma once
// The window system as the shell sees it: the Windows types, numbers and
// entry points (WinTypes.h, WinApi.h) and this layer's own services
// (WindowSystem.h).

#include "platform/WinApi.h"
#include "platform/WinTypes.h"
#include "platform/WindowSystem.h"
