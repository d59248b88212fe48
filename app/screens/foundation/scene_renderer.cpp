#include "scene_renderer.h"

#include <QQuickWindow>

bool useRasterSceneGraphUnlessChosen()
{
    // Flat shapes, text and a few small animations. The raster renderer loads no graphics
    // driver and repaints only what changed. Through OpenGL, which on a machine without a GPU
    // is Mesa's rasteriser on the CPU as well, the first frame waited for a shader per
    // material, the process held the driver's libraries and shader programs, and every step
    // of the connect screen's ring redrew the whole window.
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}
