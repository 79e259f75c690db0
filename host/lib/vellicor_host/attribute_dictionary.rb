# frozen_string_literal: true

module VellicorHost
  # Where the host keeps what the viewer asks it to store in the model: one
  # entry per parameter name, each the integer array the viewer sent.
  class AttributeDictionary
    def initialize
      @entries = {}
      @changed = false
    end

    # Arrays that are not parameter arrays are not stored; a broken entry would
    # only come back to the viewer on the next load.
    def store(name, array)
      return false unless ParameterBlock.valid?(array)

      @entries[name.to_s] = array.dup.freeze
      @changed = true
    end

    def fetch(name) = @entries[name.to_s]

    def delete(name)
      @changed = true
      !@entries.delete(name.to_s).nil?
    end

    # Whether anything was stored or removed since the dictionary was made (a
    # model opened without what it kept is saved only then).
    def changed? = @changed

    def names = @entries.keys
    def empty? = @entries.empty?
    def to_h = @entries.dup
  end
end
