target_sources(tolvarin_app PRIVATE
)
