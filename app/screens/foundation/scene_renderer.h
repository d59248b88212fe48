#pragma once

// Draws the process's Qt Quick windows with the scene graph's raster renderer, unless the
// environment names a renderer (QT_QUICK_BACKEND, QSG_RHI_BACKEND: QSG_RHI_BACKEND=opengl
// brings OpenGL back). Call before the first window is made. True when the raster renderer was
// chosen here.
bool useRasterSceneGraphUnlessChosen();
