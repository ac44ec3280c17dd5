/*
 * Decides whether an update file may be sent by comparing the version character of its name with
 * characters of the device description. CheckUpdate runs the checks in a fixed order, calling
 * `ask` when the file is older than the installed version. SurveyUpdate runs the same checks with
 * every question answered Yes and records the questions. VerifyUpdate compares the same characters
 * after the device has restarted, and the 8-bit helpers turn paths into the byte strings these
 * checks take.
 */
#include "core/update/UpdateCheck.h"

#include <QFileInfo>
#include <QStringEncoder>

namespace {

// Positions are counted from 1, as the messages state; At and VerifyUpdate subtract one when
// indexing.
constexpr int kVersionCharOfName = 10;          // counted from 1
constexpr int kLanCharOfDescription = 7;        // last digit of the LAN driver version
constexpr int kFirmwareCharOfDescription = 21;  // last digit of the firmware version

// Characters are compared as signed 8-bit codes.
signed char At(const QByteArray& text, int position) { return static_cast<signed char>(text.at(position - 1)); }

// A refusal carries its text and box kind; go stays false.
TUpdateCheckResult Refuse(const char* text, TBoxKind kind) {
  TUpdateCheckResult r;
  r.refusal = text;
  r.kind = kind;
  return r;
}

// requestCode means something only together with go.
TUpdateCheckResult Go(uint8_t code) {
  TUpdateCheckResult r;
  r.go = true;
  r.requestCode = code;
  return r;
}

// Neither go nor a refusal text: the caller shows no further box.
TUpdateCheckResult Declined() {
  TUpdateCheckResult r;
  r.asked = true;
  return r;
}

// A version character that is not there: nothing can be compared.
std::optional<TUpdateCheckResult> MissingCharacter(const TUpdateCheckInput& in, int descriptionChars) {
  // The Pocket case passes 21 because it reads both the 7th and the 21st description characters;
  // 21 covers both.
  if (in.fileName.size() < kVersionCharOfName)
    return Refuse("The update file's name is shorter than 10 characters, so its version (the 10th character) "
                  "cannot be read. Nothing was sent.",
                  TBoxKind::Error);
  if (in.description.size() < descriptionChars)
    return Refuse("The device has not reported its installed versions yet (the device description is too short "
                  "to compare). Read them with Interface > Find WLAN Connection, then try again. Nothing was sent.",
                  TBoxKind::Error);
  return std::nullopt;
}

}  // namespace

TUpdateCheckResult CheckUpdate(const TUpdateCheckInput& in, const std::function<bool(const char*)>& ask) {
  switch (in.target) {
    // Without a target nothing else is looked at, not even the extension.
    case TUpdateTarget::None: return Refuse("No Target selected!", TBoxKind::Information);

    case TUpdateTarget::Pocket: {
      // The extension must match exactly, so only the all-upper or all-lower form passes; ".Rpd"
      // is refused.
      if (in.extension != ".RPD" && in.extension != ".rpd") return Refuse("No  *.RPD File!", TBoxKind::Information);
      if (auto missing = MissingCharacter(in, kFirmwareCharOfDescription)) return *missing;
      const signed char file = At(in.fileName, kVersionCharOfName);
      const signed char lan = At(in.description, kLanCharOfDescription);
      // Characters compare as signed codes: '9' is below 'A', so hexadecimal letters rank above
      // digits, and bytes above 127 are negative and rank below all of them. The downgrade
      // question comes first, before the compatibility checks.
      if (file < At(in.description, kFirmwareCharOfDescription) &&
          !ask("File contains older firmware than installed, do you really want to install the old version "
               "(could drive the Pocket unaccessible)?"))
        return Declined();
      // Example: file '8' with LAN driver '4' is refused here; file 'A' with LAN driver '2' is
      // refused by the next check; file '9' with driver '3' goes on.
      if (file < '9' && lan >= '3')
        return Refuse(
            "File contains old firmware not compatible to newer LAN driver, please install firmware Vxx9 or higher!",
            TBoxKind::QuestionOk);
      if (file >= '9' && lan < '3')
        return Refuse("Firmware is not compatible to old LAN driver, please install LAN driver V03 or higher first!",
                      TBoxKind::QuestionOk);
      return Go(REQ_UPDATE_POCKET);
    }

    case TUpdateTarget::Lan: {
      if (in.extension != ".BIN" && in.extension != ".bin") return Refuse("No  *.BIN File!", TBoxKind::Information);
      if (auto missing = MissingCharacter(in, kLanCharOfDescription)) return *missing;
      if (At(in.fileName, kVersionCharOfName) < At(in.description, kLanCharOfDescription) &&
          !ask("File contains older LAN driver than installed, do you really want to install the old version "
               "(could drive the Pocket unaccessible)?"))
        return Declined();
      return Go(REQ_UPDATE_LAN);
    }
  }
  // Reached only for a target value outside the listed ones.
  return Refuse("No Target selected!", TBoxKind::Information);
}

TUpdateSurvey SurveyUpdate(const TUpdateCheckInput& in) {
  TUpdateSurvey survey;
  // Answering Yes lets the checks run past every question, so the survey holds all questions and
  // the verdict they lead to.
  survey.result = CheckUpdate(in, [&](const char* question) {
    survey.questions << QByteArray(question);
    return true;
  });
  return survey;
}

TUpdateVerdict VerifyUpdate(TUpdateTarget target, const QByteArray& fileName, const QByteArray& description) {
  TUpdateVerdict v;
  switch (target) {
    case TUpdateTarget::None: return v;
    case TUpdateTarget::Pocket: v.position = kFirmwareCharOfDescription; break;
    case TUpdateTarget::Lan: v.position = kLanCharOfDescription; break;
  }
  // expected stays 0 for a short name and found stays 0 for a short description; verified needs a
  // non-zero expected, so two short texts never count as a match.
  if (fileName.size() >= kVersionCharOfName) v.expected = fileName.at(kVersionCharOfName - 1);
  if (description.size() >= v.position) v.found = description.at(v.position - 1);
  v.verified = v.expected != 0 && v.found == v.expected;
  return v;
}

std::optional<char> NameVersionCharacter(const QByteArray& fileName) {
  if (fileName.size() < kVersionCharOfName) return std::nullopt;
  const char c = fileName.at(kVersionCharOfName - 1);
  // Only upper-case A-F is accepted; a lower-case 'a' at the 10th place yields nothing.
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) return c;
  return std::nullopt;
}

QByteArray To8Bit(const QString& text) {
  QStringEncoder encode("windows-1252");
  return encode(text);
}

QByteArray FileName8Bit(const QString& path) { return To8Bit(QFileInfo(path).fileName()); }

QByteArray Extension8Bit(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  // suffix() is the text after the last dot: "fw.v2.RPD" gives ".RPD", a name without a dot gives
  // empty.
  return suffix.isEmpty() ? QByteArray() : To8Bit(QLatin1Char('.') + suffix);
}
