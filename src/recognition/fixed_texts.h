#pragma once

#include "codec/byte_buffer.h"

namespace quillorn {

// The texts the user sees, as written in the source (UTF-8), the form the views take; Ansi() gives
// their code page 936 form for a front end whose controls take that.
namespace fixed_text {
inline constexpr const char* kNoImage = "请先截图";
inline constexpr const char* kNoKeys = "请输入 Secret Key 和 API Key";
inline constexpr const char* kStarted = "开始识别……";
inline constexpr const char* kTokenFailed = "获取AccessToken失败";
inline constexpr const char* kRetry = "失败，请重试。";
inline constexpr const char* kMessageTitle = "信息";
inline constexpr const char* kRecognitionFailed = "识别失败：";
inline constexpr const char* kNoResult = "服务未返回识别结果";
inline constexpr const char* kErrorCodeOpen = "（错误码 ";
inline constexpr const char* kErrorCodeClose = "）";
inline constexpr const char* kTokenNotSaved =
    "AccessToken 未能保存到配置文件，下次启动后将重新获取";
inline constexpr const char* kSettingsSaved = "配置已保存";
inline constexpr const char* kNoBrowser = "无法打开浏览器，请复制此地址：";
inline constexpr const char* kPictureNotOpened = "无法打开图片：";
inline constexpr const char* kSettingsNotSaved = "配置未能保存：";
inline constexpr const char* kCancel = "取消";
inline constexpr const char* kCancelled = "已取消";
inline constexpr const char* kLocalImageTooLarge = "本地识别失败：图片太大，离线识别无法处理";
inline constexpr const char* kLocalModelsMissing = "本地识别不可用：未找到中文识别数据（chi_sim）";
inline constexpr const char* kNoText = "未识别到文字";
inline constexpr const char* kNoToken = "服务未返回 AccessToken";
inline constexpr const char* kPpocrModelsMissing =
    "本地识别不可用：未找到 PP-OCR 模型（scripts/fetch-ppocr-models.sh 可下载安装）";
inline constexpr const char* kLocalEngineUnavailable = "本地识别不可用：离线识别引擎未能加载";
}  // namespace fixed_text

AnsiText Ansi(const char* utf8);

}  // namespace quillorn
