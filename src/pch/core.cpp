// Compiles the precompiled header of the layers on Qt Core (core.h).
