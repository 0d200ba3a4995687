/*
 * Registers JUCE's basic audio formats on construction and clears the singleton pointer on
 * destruction.
 */
#include "AudioFormatManager.h"

namespace qx::dsp
{
JUCE_IMPLEMENT_SINGLETON (AudioFormatManager)

AudioFormatManager::AudioFormatManager()
{
    registerBasicFormats();
}

AudioFormatManager::~AudioFormatManager()
{
    clearSingletonInstance();
}
} // namespace qx::dsp
