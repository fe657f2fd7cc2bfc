CREATE DATABASE IF NOT EXISTS `odd login`;

CREATE TABLE IF NOT EXISTS `odd login`.`public__it's` (
  `id` INT NOT NULL  COMMENT "",
  `say "hi"` STRING NOT NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `odd login`.`public__plain` (
  `id` BIGINT NULL  COMMENT "",
  `v` DECIMAL(27, 2) NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `v`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `v`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
