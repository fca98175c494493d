// The editor's texts in English and Simplified Chinese: the labels and the help texts.
#pragma once

#include <juce_core/juce_core.h>

namespace ovalin_ui
{

/** A text in English and Simplified Chinese, both stored as UTF-8. */
struct Label
{
    const char* english;
    const char* chinese;

    /** The form for the language, converted with `juce::String::fromUTF8` (the English forms
        are not all ASCII either: the solo status uses a middle dot). */
    juce::String text(bool inChinese) const { return juce::String::fromUTF8(inChinese ? chinese : english); }
};

namespace labels
{

inline constexpr Label reduction{"REDUCTION", "降噪强度"};
inline constexpr Label threshold{"THRESHOLD", "门限阈值"};
inline constexpr Label range{"RANGE", "门限衰减"};
inline constexpr Label limit{"LIMIT", "最大衰减"};
inline constexpr Label noLimit{"No limit", "不限"};
inline constexpr Label bypass{"BYPASS", "旁通"};
inline constexpr Label speech{"Speech", "说话"};
inline constexpr Label singing{"Singing", "演唱"};
inline constexpr Label balanced{"Balanced", "均衡"};
inline constexpr Label relearn{"Relearn", "重新学习"};
inline constexpr Label learn{"Learn", "学习"};
inline constexpr Label learned{"Learned", "已学习"};
inline constexpr Label learning{"Learning", "学习中"};
inline constexpr Label waiting{"Waiting", "等待信号"};
inline constexpr Label soloAllRemoved{"Solo · Removed", "Solo · 移除声"};
inline constexpr Label soloBelowThreshold{"Solo · Below threshold", "Solo · 低于门限"};
inline constexpr Label soloExpanderRemoved{"Solo · Expander removed", "Solo · 门限移除"};
inline constexpr Label light{"Light", "浅色"};
inline constexpr Label dark{"Dark", "深色"};
inline constexpr Label helpTooltips{"Help tooltips", "帮助说明"};

/** Every label above, for checks that cover all of them. */
// clang-format off
inline constexpr Label all[] = {
    reduction,      threshold,          range,               limit,   noLimit, bypass,  speech,
    singing,        balanced,           relearn,             learn,   learned, learning, waiting,
    soloAllRemoved, soloBelowThreshold, soloExpanderRemoved, light,   dark,    helpTooltips,
};
// clang-format on

} // namespace labels

/** Help texts by help target index 0..12 (talk, sing, balance, mainKnob, leftKnob, rightKnob,
    settings, study, monitor, bypass and power, maxKnob, below, removed). "monitor", "below" and "removed"
    are the solo buttons 1, 2, 3: everything removed, below threshold, removed by the expander. */
inline constexpr Label helpTexts[] = {
    {"For speech. Preserves natural voice detail with steady noise suppression.",
     "适合说话。平滑保留人声细节，稳定抑制噪声。"},
    {"For singing. Preserves clarity and fine vocal detail; slight high-frequency hiss may remain.",
     "适合演唱。保留通透音质与细腻人声，可能残留轻微高频底噪。"},
    {"Balances fine vocal detail with stable noise suppression.",
     "兼顾细腻的人声保留与平衡、稳定的噪声抑制。"},
    {"Noise reduction strength. Higher settings may reduce vocal detail; use only as much as needed.",
     "控制降噪强度。强度越高，越可能损失人声细节，请按需调整。"},
    {"Adjust the expander threshold. Start with small changes.", "控制扩展器门限，建议从少量调整开始。"},
    {"Adjust expander attenuation to control residual noise.", "控制扩展器的信号衰减，帮助抑制残留底噪。"},
    {"Plugin menu and settings.", "插件菜单及相关设置。"},
    {"Adding the plugin or changing modes automatically learns about 3.2 seconds of active audio. Save the "
     "project to keep the result. Click to relearn.",
     "新添加插件或切换模式后，会自动学习约 3.2 "
     "秒有效声音。保存工程即可保留结果。需要重新采集时可点击此按钮。"},
    {"Hear only the audio removed by denoising and the expander. Click again to return.",
     "单独监听被降噪与门限移除的声音。再次点击恢复正常输出。"},
    {"Bypass denoising and the expander and end noise monitoring.", "旁通降噪与门限处理，同时关闭噪声监听。"},
    {"Drag the value or use the mouse wheel to set the reduction limit. Double-click for no limit. The ring "
     "shows actual reduction. The expander works independently.",
     "拖动数字或滚动鼠标调整主降噪的衰减上限，双击恢复不限。外圈显示实际衰减。0 dB 保留原声，门限独立生效。"},
    {"Hear the signal below threshold, before the expander. Works even at 0 dB range.",
     "单独监听主降噪后低于门限的声音。门限衰减设为 0 dB 时也能试听。"},
    {"Hear only the audio removed by the expander. Silent at 0 dB range.",
     "单独监听门限实际削掉的声音。门限衰减为 0 dB 时没有声音。"},
};

} // namespace ovalin_ui
