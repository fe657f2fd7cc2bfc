CREATE DATABASE IF NOT EXISTS `hive_external_big`;

CREATE EXTERNAL TABLE `hive_external_big`.`t1000` (
  `x` INT NULL  COMMENT ""
) ENGINE=hive
COMMENT ""
PROPERTIES (
  "database" = "big",
  "resource" = "hive_external_resource",
  "table" = "t1000"
);
