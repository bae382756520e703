/*
 * Gives the three renderer methods empty bodies, so `out` stays unchanged.
 */
#include "console/renderer.h"
namespace console {
void Renderer::SetWindowSize(int, int) {}
void Renderer::Invalidate() {}
void Renderer::Render(const Screen&, const ScreenEvents&, std::string&) {}
}  // namespace console
