/*
 * Derives an event's display label from its code through a fixed table, and its snapshot's path
 * from its id.
 */
#include <system_error>

#include "events/event.h"
#include "store/data_dir.h"
#include "store/id.h"

namespace events {

std::string Event::label() const {
    static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
        {"VideoMotion", "Movimento"},
        {"SmartMotion", "Movimento"},
        {"SmartMotionHuman", "Pessoa"},
        {"HumanDetection", "Pessoa"},
        {"SmartMotionVehicle", "Veículo"},
        {"VehicleDetection", "Veículo"},
        {"CrossLineDetection", "Linha cruzada"},
        {"CrossRegionDetection", "Intrusão"},
        {"VideoLoss", "Perda de vídeo"},
        {"VideoBlind", "Câmera obstruída"},
        {"AlarmLocal", "Alarme"},
        {"FaceDetection", "Rosto"},
        {"AudioMutation", "Som"},
    };
    // The match is exact and case-sensitive; several codes share a label, so a label cannot be
    // turned back into its code.
    for (const auto& [c, label] : kLabels)
        if (c == code) return std::string(label);
    return code;
}

std::optional<std::filesystem::path> Event::thumb_path() const {
    auto name = store::id_file_name(id, ".jpg");
    if (!name) return std::nullopt;
    auto dir = store::data_dir() / "events";
    std::error_code ec;
    // A folder that already exists is no error; if creation fails, the path is still returned and
    // the failure is left to whoever writes the file.
    std::filesystem::create_directories(dir, ec);
    return dir / *name;
}

}  // namespace events
