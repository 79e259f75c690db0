# frozen_string_literal: true

module VellicorHost
  # The object handed to init_renderer: the viewer calls these methods on the
  # host's thread. Requests are answered from the model at once; changes that
  # make the host send something back are queued for the session's loop, so
  # no viewer command is written from inside a callback.
  class Callbacks
    attr_reader :events

    def initialize(session)
      @session = session
      @events = []
    end

    def on_reload
      note(:on_reload)
      @session.request(:reload)
      nil
    end

    def on_camera_changed_by_gui(values)
      note(:on_camera_changed_by_gui, values)
      model.camera = Camera.from_viewer(values, model.camera)
      @session.request(:camera)
      nil
    end

    def on_datetime_updated(values)
      note(:on_datetime_updated, values)
      model.shadow_info&.time_from_viewer(values)
      @session.request(:shadow)
      nil
    end

    def on_renderer_quit
      note(:on_renderer_quit)
      @session.request(:closed)
      nil
    end

    def on_get_scenes
      note(:on_get_scenes)
      model.scene_list
    end

    def on_request_camera_info
      note(:on_request_camera_info)
      model.camera.info
    end

    def on_request_shadow_info
      note(:on_request_shadow_info)
      model.shadow_info.info
    end

    def save_parameters(name, values)
      note(:save_parameters, name, values)
      model.attributes.store(name, values)
      nil
    end

    def load_parameters(name)
      note(:load_parameters, name)
      model.attributes.fetch(name)
    end

    def remove_attribute(name)
      note(:remove_attribute, name)
      model.attributes.delete(name)
      nil
    end

    private

    def model = @session.model

    def note(*event)
      @events << event
      @session.log(event)
    end
  end
end
