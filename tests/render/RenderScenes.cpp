#include "render/RenderScenes.h"

namespace
{
std::vector<SRenderScene>& registry()
{
    static std::vector<SRenderScene> s_scenes;
    return s_scenes;
}
} // namespace

const std::vector<SRenderScene>& RenderScenes()
{
    return registry();
}

CRenderScenes::CRenderScenes(std::initializer_list<SRenderScene> scenes)
{
    registry().insert(registry().end(), scenes.begin(), scenes.end());
}
