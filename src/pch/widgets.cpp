// Compiles the precompiled header of the layers on Qt Widgets (widgets.h).
