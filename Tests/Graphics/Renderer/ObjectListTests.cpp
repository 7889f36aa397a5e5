#include "Graphics/Renderer/ObjectList.hpp"

#include "Graphics/OpenGl/GLContext.hpp"
#include "Graphics/Renderer/LineRenderer.hpp"
#include "Graphics/Renderer/PolygonRenderer.hpp"
#include "Graphics/Renderer/QuadRenderer.hpp"
#include "Graphics/Renderer/TextRenderer.hpp"
#include "Graphics/Renderer/TextureRenderer.hpp"

#include "Support/FrameworkTest.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        // What one renderer's Add did with its counter at the largest id.
        struct Wrap
        {
            std::uint16_t id = 0;
            std::uint16_t counter = 0;
            bool foundById = false;
            bool foundByZero = false;
        };

        template <typename RendererType, typename Add, typename Get>
        Wrap AddAtTheLastId(std::uint16_t& counter, Add add, Get get)
        {
            RendererType renderer;
            counter = 65535;
            const std::uint16_t id = add(renderer);
            return {id, counter, get(renderer, id) != nullptr, get(renderer, 0) != nullptr};
        }
    }

    TEST(ObjectListTest, NextIdCountsOnAndSkipsZeroWhenTheCounterWraps)
    {
        for (const auto& [before, expected] :
             std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0, 1}, {41, 42}, {65534, 65535}, {65535, 1}})
        {
            std::uint16_t counter = before;
            EXPECT_EQ(Helpers::NextId(counter), expected) << before;
            EXPECT_EQ(counter, expected) << before;
        }
    }

    using ObjectListRendererTest = Tests::FrameworkTest;

    TEST_F(ObjectListRendererTest, EveryRendererSkipsIdZeroWhenItsCounterWraps)
    {
        // No renderer's Add needs GL.
        const OpenGl::GLContext invalid;
        const std::vector<std::pair<const char*, std::function<Wrap()>>> cases = {
            {"line",
             [] {
                 return AddAtTheLastId<LineRenderer>(
                     LineRenderer::s_lastLineId, [](LineRenderer& r) { return r.Add({{0, 0, 0, 1}, {1, 1, 0, 1}}); },
                     [](LineRenderer& r, LineId id) { return r.GetLineData(id); });
             }},
            {"quad",
             [] {
                 return AddAtTheLastId<QuadRenderer>(
                     QuadRenderer::s_lastQuadId, [](QuadRenderer& r) { return r.Add(); },
                     [](QuadRenderer& r, QuadId id) { return r.GetQuadData(id); });
             }},
            {"polygon",
             [] {
                 return AddAtTheLastId<PolygonRenderer>(
                     PolygonRenderer::s_lastPolygonId, [](PolygonRenderer& r) { return r.Add({}, {}); },
                     [](PolygonRenderer& r, PolygonId id) { return r.GetPolygonData(id); });
             }},
            {"texture",
             [] {
                 return AddAtTheLastId<TextureRenderer>(
                     TextureRenderer::s_lastTextureId, [](TextureRenderer& r) { return r.Add(); },
                     [](TextureRenderer& r, TextureId id) { return r.GetTextureData(id); });
             }},
            {"text",
             [&invalid] {
                 return AddAtTheLastId<TextRenderer>(
                     TextRenderer::s_lastTextId, [&invalid](TextRenderer& r) { return r.Add("", invalid); },
                     [](TextRenderer& r, TextId id) { return r.GetTextData(id); });
             }},
        };
        for (const auto& [name, addAtTheLastId] : cases)
        {
            SCOPED_TRACE(name);
            const Wrap wrap = addAtTheLastId();
            EXPECT_EQ(wrap.id, 1);
            EXPECT_EQ(wrap.counter, 1);
            EXPECT_TRUE(wrap.foundById);
            EXPECT_FALSE(wrap.foundByZero);
        }
    }
}
