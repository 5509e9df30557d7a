#pragma once

#include <QImage>

#include <functional>
#include <vector>

// One picture of an editor in a given state.
struct SRenderScene
{
    const char* pszName;
    std::function<QImage()> render;
};

// Every scene; each editor's folder adds its own in RenderScenes.cpp.
const std::vector<SRenderScene>& RenderScenes();
