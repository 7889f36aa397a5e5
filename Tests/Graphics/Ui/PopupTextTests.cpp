/*
 * Tests PopupText, which shows one timed text through a renderer. Start adds a text record or
 * reuses the one it already holds and sets the remaining time. Update counts that time down and
 * removes the text in the call that runs it out. Stop removes the text early, and TakeChange
 * reports each appearance, replacement or end once. The first fixture checks this bookkeeping
 * through the records the text renderer keeps, and the second draws into a window and counts the
 * pixels the text covers.
 */
#include "Graphics/Ui/PopupText.hpp"

#include "Graphics/Renderer/Renderer.hpp"

#include "Graphics/Renderer/RendererFixture.hpp"
#include "Support/FrameworkTest.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace Orvia::Graphics::Ui
{
    namespace
    {
        using namespace std::chrono_literals;

        // The popup's bookkeeping on a renderer that was never initialised: its text renderer
        // keeps texts without drawing them.
        class PopupTextTest : public Tests::FrameworkTest
        {
        protected:
            // Looks a record up by id, so a null answer means the renderer no longer holds that
            // text.
            const Renderer::TextData* Text(Renderer::TextId id) { return m_renderer.m_textRenderer.GetTextData(id); }

            Renderer::Renderer m_renderer;
            PopupText m_popup;
        };

        TEST_F(PopupTextTest, StartShowsOneTextAndReturnsItsRecord)
        {
            // An id of 0 means no text is shown, and every later check of GetTextId against 0
            // relies on this.
            EXPECT_EQ(m_popup.GetTextId(), 0);
            Renderer::TextData* data = m_popup.Start("/tmp/snip.png", 2s, m_renderer);
            ASSERT_NE(data, nullptr);
            EXPECT_NE(m_popup.GetTextId(), 0);
            EXPECT_EQ(data->id, m_popup.GetTextId());
            EXPECT_EQ(Text(m_popup.GetTextId()), data);
            EXPECT_TRUE(data->visible);
            // No Update has run yet, so the full duration is left.
            EXPECT_EQ(m_popup.GetRemaining(), 2s);
        }

        TEST_F(PopupTextTest, ASecondStartReusesTheTextAndRestartsTheTime)
        {
            Renderer::TextData* first = m_popup.Start("first", 1s, m_renderer);
            ASSERT_NE(first, nullptr);
            const Renderer::TextId id = m_popup.GetTextId();
            // Moves the record so the test can show that a second Start leaves the placement
            // alone.
            first->model = glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 20.0f, 1.5f));
            // 600ms of the 1s leaves 400ms, so the text stays.
            EXPECT_FALSE(m_popup.Update(600ms, m_renderer));

            Renderer::TextData* second = m_popup.Start("second", 1s, m_renderer);
            EXPECT_EQ(second, first);
            EXPECT_EQ(m_popup.GetTextId(), id);
            // The second Start resets the time to its own duration instead of adding to the 400ms
            // that was left.
            EXPECT_EQ(m_popup.GetRemaining(), 1s);
            // The new text keeps the earlier placement until the caller changes it.
            EXPECT_EQ(second->model, glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 20.0f, 1.5f)));
            // Without that reset, 400ms left minus 600ms would have ended the text here, so a
            // surviving record proves the restart.
            EXPECT_FALSE(m_popup.Update(600ms, m_renderer));
            EXPECT_NE(Text(id), nullptr);
        }

        TEST_F(PopupTextTest, UpdateRemovesTheTextInTheCallThatRunsTheTimeOut)
        {
            struct Case
            {
                const char* name;
                std::chrono::nanoseconds duration;
                std::vector<std::chrono::nanoseconds> steps;
            };
            // In each case the last step runs the time out.
            const Case cases[] = {
                {"exactly", 1s, {400ms, 400ms, 200ms}},
                {"overshooting", 1s, {5s}},
                {"by one nanosecond", 1s, {999'999'999ns, 1ns}},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                ASSERT_NE(m_popup.Start("text", c.duration, m_renderer), nullptr);
                const Renderer::TextId id = m_popup.GetTextId();
                // Every step but the last leaves time over. For "exactly", 400ms plus 400ms leaves
                // 200ms, and the last 200ms reaches zero, so reaching zero counts as running out.
                // For "by one nanosecond", 1ns is left after the first step.
                for (std::size_t i = 0; i + 1 < c.steps.size(); ++i)
                {
                    EXPECT_FALSE(m_popup.Update(c.steps[i], m_renderer));
                    EXPECT_NE(Text(id), nullptr);
                }
                EXPECT_TRUE(m_popup.Update(c.steps.back(), m_renderer));
                EXPECT_EQ(Text(id), nullptr);
                EXPECT_EQ(m_popup.GetTextId(), 0);
                EXPECT_EQ(m_popup.GetRemaining(), 0ns);
                // Once the text has ended, Update has nothing to end and answers false. The cases
                // share one popup, so each Start here begins from the stopped state.
                EXPECT_FALSE(m_popup.Update(1s, m_renderer));
            }
        }

        TEST_F(PopupTextTest, ANonPositiveDurationShowsTheTextUntilStop)
        {
            // Zero and negative durations both mean no time limit, so an hour of Update must not
            // remove the text.
            for (const std::chrono::nanoseconds duration : {std::chrono::nanoseconds{0}, std::chrono::nanoseconds{-1s}})
            {
                SCOPED_TRACE(duration.count());
                ASSERT_NE(m_popup.Start("text", duration, m_renderer), nullptr);
                const Renderer::TextId id = m_popup.GetTextId();
                EXPECT_FALSE(m_popup.Update(1h, m_renderer));
                EXPECT_NE(Text(id), nullptr);
                m_popup.Stop(m_renderer);
                EXPECT_EQ(Text(id), nullptr);
                EXPECT_EQ(m_popup.GetTextId(), 0);
            }
        }

        TEST_F(PopupTextTest, StopRemovesOnlyThePopupsText)
        {
            // This text is added to the text renderer directly rather than through the popup, and
            // a Stop with nothing shown must not remove it.
            const Renderer::TextId other = m_renderer.m_textRenderer.Add("other", m_renderer);
            m_popup.Stop(m_renderer);
            EXPECT_NE(Text(other), nullptr);

            ASSERT_NE(m_popup.Start("text", 1s, m_renderer), nullptr);
            const Renderer::TextId id = m_popup.GetTextId();
            m_popup.Stop(m_renderer);
            EXPECT_EQ(Text(id), nullptr);
            EXPECT_NE(Text(other), nullptr);
            EXPECT_EQ(m_popup.GetRemaining(), 0ns);
            EXPECT_FALSE(m_popup.Update(1s, m_renderer));

            // After a Stop the next Start makes a new text.
            ASSERT_NE(m_popup.Start("again", 1s, m_renderer), nullptr);
            // The new text gets a different id than the removed one.
            EXPECT_NE(m_popup.GetTextId(), id);
        }

        TEST_F(PopupTextTest, StartAfterTheRendererDroppedTheTextAnswersNull)
        {
            ASSERT_NE(m_popup.Start("text", 1s, m_renderer), nullptr);
            // Clear drops every text, the popup's included, while the popup still holds the old
            // id. Start then finds no record and answers null instead of adding one.
            m_renderer.Clear();
            EXPECT_EQ(m_popup.Start("text", 1s, m_renderer), nullptr);
            // Stop forgets the lost text; the next Start shows a new one.
            m_popup.Stop(m_renderer);
            EXPECT_NE(m_popup.Start("text", 1s, m_renderer), nullptr);
        }

        // An owner that draws only on change learns of every appearance, replacement and end
        // of the text once, and of nothing else.
        TEST_F(PopupTextTest, TakeChangeAnswersOnceForEveryChangeOfTheText)
        {
            // Nothing has been shown yet, and a Stop with nothing shown is not a change either.
            EXPECT_FALSE(m_popup.TakeChange());
            m_popup.Stop(m_renderer);
            EXPECT_FALSE(m_popup.TakeChange());

            ASSERT_NE(m_popup.Start("first", 1s, m_renderer), nullptr);
            EXPECT_TRUE(m_popup.TakeChange());
            EXPECT_FALSE(m_popup.TakeChange());
            // An Update that does not end the text is not a change.
            EXPECT_FALSE(m_popup.Update(400ms, m_renderer));
            EXPECT_FALSE(m_popup.TakeChange());

            ASSERT_NE(m_popup.Start("second", 1s, m_renderer), nullptr);
            EXPECT_TRUE(m_popup.TakeChange());
            // Running out counts as a change, so both Update and the next TakeChange answer true.
            EXPECT_TRUE(m_popup.Update(1s, m_renderer));
            EXPECT_TRUE(m_popup.TakeChange());
            EXPECT_FALSE(m_popup.TakeChange());

            // Even a text with no time limit is reported when it appears and when Stop ends it.
            ASSERT_NE(m_popup.Start("third", 0s, m_renderer), nullptr);
            EXPECT_TRUE(m_popup.TakeChange());
            m_popup.Stop(m_renderer);
            EXPECT_TRUE(m_popup.TakeChange());
        }

        // The popup on the renderer hub, drawn into the overlay window.
        class PopupTextDrawingTest : public Tests::RendererHubTest
        {
        protected:
            // How many pixels of the window a frame drew on.
            int DrawAndCount()
            {
                // Sync waits for the drawing to finish, so XGetImage reads the finished frame.
                m_renderer.Render(NativeWindow());
                Sync();
                XImage* image = XGetImage(User(), XWindow(*m_window), 0, 0, s_size.width, s_size.height, AllPlanes,
                                          ZPixmap);
                if (image == nullptr)
                {
                    ADD_FAILURE() << "XGetImage failed";
                    // Returning -1 also makes every later count comparison in the test fail.
                    return -1;
                }
                int covered = 0;
                for (int y = 0; y < s_height; ++y)
                {
                    for (int x = 0; x < s_width; ++x)
                    {
                        // A pixel counts as drawn when the top byte of its value is non-zero.
                        covered += (XGetPixel(image, x, y) >> 24) != 0 ? 1 : 0;
                    }
                }
                XDestroyImage(image);
                return covered;
            }

            PopupText m_popup;
        };

        TEST_F(PopupTextDrawingTest, TheTextIsDrawnUntilItsTimeRunsOut)
        {
            StartRenderer();
            Renderer::TextData* data = m_popup.Start("Saved", 1s, m_renderer);
            ASSERT_NE(data, nullptr);
            // Scale for a 32-unit font, combined below with a translation to (20, 100) at depth
            // 1.5.
            const float scale = m_renderer.m_textRenderer.GetFontScale(32);
            data->model = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(20.0f, 100.0f, 1.5f)),
                                     glm::vec3(scale, scale, 1.0f));
            EXPECT_FALSE(m_popup.Update(500ms, m_renderer));
            const int shown = DrawAndCount();
            // Halfway through its time the text is still drawn, and more than 20 pixels is enough
            // to show it.
            EXPECT_GT(shown, 20);

            // A longer text in the same place covers more.
            ASSERT_EQ(m_popup.Start("Saved twice", 1s, m_renderer), data);
            // The reused record keeps its placement and scale, so only the longer string can
            // account for the larger count.
            EXPECT_GT(DrawAndCount(), shown);

            EXPECT_TRUE(m_popup.Update(1s, m_renderer));
            // The Update that ran the time out removed the text, so the frame draws nothing.
            EXPECT_EQ(DrawAndCount(), 0);
        }
    }
}
