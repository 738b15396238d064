// Resource ids shared by velto.rc and the backend.
#pragma once

#define VELTO_ICON 1
